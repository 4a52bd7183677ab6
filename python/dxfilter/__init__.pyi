# Type stubs for the dxfilter package.
import os
from typing import Dict, Iterator, List, NamedTuple, Optional, Sequence, Tuple, Union

Path = Union[str, bytes, os.PathLike]
Data = Union[bytes, bytearray, memoryview]

class DxError(Exception):
    reason: str
    path: Optional[str]
    def __init__(self, reason: str, path: Optional[str] = ...) -> None: ...

class NotDxError(DxError): ...

class Identity(NamedTuple):
    dx: bool
    generation: str
    format_name: str
    reason: str

class _Call(tuple):
    @property
    def name(self) -> str: ...
    def as_trace(self) -> dict: ...

class SoChar(_Call):
    ch: int
    @property
    def text(self) -> str: ...
class SoSpecial(_Call):
    code: int
    count: int
class SoAttr(_Call):
    attr: int
    on: int
class SoPitch(_Call):
    value: int
class SoAlign(_Call):
    align: int
class SoIndents(_Call):
    left: int
    right: int
    first: int
class SoTabsBegin(_Call): ...
class SoTabsEnd(_Call): ...
class SoTab(_Call):
    type: int
    alignChar: int
    leader: int
    position: int
class SoMargins(_Call):
    left: int
    right: int
class SoBreak(_Call):
    kind: int
    flags: int
class SoSection(_Call):
    section: int
class SoSpacing(_Call):
    kind: int
    spacing: int
    before: int
    after: int

Call = Union[SoChar, SoSpecial, SoAttr, SoPitch, SoAlign, SoIndents, SoTabsBegin, SoTabsEnd,
             SoTab, SoMargins, SoBreak, SoSection, SoSpacing]

CALL_TYPES: Tuple[type, ...]
FORMATS: Tuple[str, ...]
CHECKPOINT_SIZE: int
RAW_CHECKPOINT_SIZE: int
__version__: str

def identify(source: Optional[Path] = ..., *, data: Optional[Data] = ...) -> Identity: ...
def info(source: Optional[Path] = ..., *, data: Optional[Data] = ...) -> dict: ...
def convert(source: Optional[Path] = ..., to: Union[str, Sequence[str]] = ..., layout: bool = ...,
            name: Optional[str] = ..., *, data: Optional[Data] = ..., paper: str = ...,
            strict: bool = ..., force: bool = ...,
            max_amplification: Optional[float] = ...
            ) -> Union[str, bytes, Dict[str, Union[str, bytes]]]: ...
def extension_of(to: str) -> str: ...
def is_binary(to: str) -> bool: ...
def module_path() -> str: ...

class Document(Iterator[Call]):
    def __init__(self, source: Optional[Path] = ..., name: Optional[str] = ..., *,
                 data: Optional[Data] = ...) -> None: ...
    def __iter__(self) -> "Document": ...
    def __next__(self) -> Call: ...
    def __enter__(self) -> "Document": ...
    def __exit__(self, *args: object) -> None: ...
    def next_paragraph(self) -> List[Call]: ...
    def checkpoint(self, raw: bool = ...) -> bytes: ...
    def resume(self, state: bytes, raw: bool = ...) -> None: ...
    def close(self) -> None: ...
    @property
    def path(self) -> Optional[str]: ...
    @property
    def generation(self) -> str: ...
    @property
    def format_name(self) -> str: ...
    @property
    def size(self) -> int: ...
    @property
    def position(self) -> int: ...
    @property
    def ended(self) -> bool: ...
from .search import Hit as Hit, Index as Index, grep as grep
