// The vocabulary of a DX document body and of the decoding state: every
// byte the decoder recognises, every value it hands to the host and every
// value it keeps in DxSave, each by name, defined once, with one type.
//
// Bytes are int32_t, the type next_byte returns (0..255, or kEndOfData).
// Values kept in DxSave have the type of their field.  What the host sees
// (routine arguments, checkpoint values) is defined in the public header and
// named here in the decoder's words.
#pragma once

#include <cstdint>

#include "dxfilter/dxfilter.h"

namespace dx {

// ---- Bytes of the body ------------------------------------------------------

// The lead bytes: "|" leads a lettered control, "{" a mode escape.
inline constexpr int32_t kControlLead = '|';
inline constexpr int32_t kModeEscapeLead = '{';
// One 0xFF is dropped; two in a row end the document.
inline constexpr int32_t kEndMarkerByte = 0xFF;
// A filler pair is "@" NUL; the "@" alone is text.
inline constexpr int32_t kFiller = '@';
inline constexpr int32_t kFillerSecond = 0;
// "|" CR LF is a filler pair of the lettered controls.
inline constexpr int32_t kCarriageReturn = 13;
inline constexpr int32_t kLineFeed = 10;
inline constexpr int32_t kSpace = ' ';
inline constexpr int32_t kHyphen = '-';
// Text bytes are kSpace and above, up to the end-marker byte.
inline constexpr int32_t kFirstTextByte = kSpace;
// Digits, in keyword commands and as the number of a character set; a
// ruler's digits count from here too.
inline constexpr int32_t kDigitZero = '0';
inline constexpr int32_t kDigitNine = '9';

// The letters after "|".
inline constexpr int32_t kLetterFunctionSequence = 'H';
inline constexpr int32_t kLetterTab = 'I';
inline constexpr int32_t kLetterParagraphEnd = 'J';
inline constexpr int32_t kLetterKeywordCommand = 'L';
inline constexpr int32_t kLetterRuler = 'N';

// Function sequences: "|H", a space, the type byte and, for most types,
// parameters up to "M".
inline constexpr int32_t kSequenceEnd = 'M';
inline constexpr int32_t kTypeSpecial = ' ';      // a special code 6
inline constexpr int32_t kTypeSkipped1 = '!';     // skipped up to "M"
inline constexpr int32_t kTypeSkipped2 = '"';     // skipped up to "M"
inline constexpr int32_t kTypeHiddenOpen = '#';   // "|H #3|M" opens hidden text
inline constexpr int32_t kTypeHiddenClose = '$';  // "|H $3|M" closes it
inline constexpr int32_t kTypeSkipped5 = '5';     // skipped up to "M"
inline constexpr int32_t kTypeSet2 = '2';         // a character of set 2, 3 or 4
inline constexpr int32_t kTypeSet3 = '3';
inline constexpr int32_t kTypeSet4 = '4';
// The byte after the type of a hidden-text bound.
inline constexpr int32_t kHiddenMark = '3';
// A character of a further set that is not delivered.
inline constexpr int32_t kNotDelivered = 0x7E;

// Character escapes: "|" and ";" to ">" name the source bytes 0x7B..0x7E.
inline constexpr int32_t kBarMapLow = ';';
inline constexpr int32_t kBarMapHigh = '>';

// Ruler records ("|N" items "O"): each item is a number and a letter; any
// byte that is not a letter is a digit of its value minus "0".
inline constexpr int32_t kRulerEnd = 'O';
inline constexpr int32_t kRulerFirstLetter = '@';  // "@" NUL is a filler pair
inline constexpr int32_t kRulerDecimalStop = 'A';
inline constexpr int32_t kRulerRightStop = 'B';
inline constexpr int32_t kRulerLeftStop = 'C';
inline constexpr int32_t kRulerLeftSingle = 'D';  // left edge, single spacing
inline constexpr int32_t kRulerRightLeftAligned = 'E';
inline constexpr int32_t kRulerLeftDouble = 'F';  // left edge, double spacing
inline constexpr int32_t kRulerRightJustified = 'G';
inline constexpr int32_t kRulerHanging = 'H';          // hanging indent
inline constexpr int32_t kRulerFirstLine = 'I';        // first-line indent
inline constexpr int32_t kRulerRightCentred = 'J';     // right edge in two-column units
inline constexpr int32_t kRulerLeftOneAndAHalf = 'K';  // left edge, 1.5 spacing
inline constexpr int32_t kRulerUnused = 'L';           // takes the number, sets nothing
inline constexpr int32_t kRulerLeftHalf = 'M';         // left edge, half spacing
inline constexpr int32_t kRulerLastLetter = 'M';

// Keyword commands: bytes 0x40..0x5A are lowered before the word is read.
inline constexpr int32_t kKeywordLowerFirst = 0x40;
inline constexpr int32_t kKeywordLowerLast = 0x5A;
inline constexpr int32_t kKeywordLowering = 0x20;

// The mode codes after "{": five pairs of an off code (even) and an on code
// (odd).  Codes 41 and 43 also look two bytes ahead.
enum : int32_t {
    kCodeAttr2Off = 34,
    kCodeAttr2On = 35,
    kCodeAttr4Off = 36,
    kCodeAttr4On = 37,
    kCodeMode39Off = 38,
    kCodeMode39On = 39,
    kCodeAttr11Off = 40,
    kCodeAttr11On = 41,
    kCodeAttr10Off = 42,
    kCodeAttr10On = 43,
};

// The generation mark, the file's first byte: "t" for DX 3.0 and below,
// anything else for DX 3.1.
inline constexpr int32_t kMarkGeneration30 = DX_MARK_30;

// A generation-3.1 line ends with a CR and one more byte, whatever it is.
inline constexpr int32_t kLineEnd = kCarriageReturn;

// What next_byte returns at the end of the data.
inline constexpr int32_t kEndOfData = -1;

// ---- Values handed to the host ----------------------------------------------

// SoAttr: the attribute ids, and on / off.
inline constexpr int32_t kAttr2 = SO_ATTR_2;
inline constexpr int32_t kAttr4 = SO_ATTR_4;
inline constexpr int32_t kAttr10 = SO_ATTR_10;
inline constexpr int32_t kAttr11 = SO_ATTR_11;
inline constexpr int32_t kOn = 1;
inline constexpr int32_t kOff = 0;

// SoSpecial codes.
inline constexpr int32_t kSpecialTab = SO_SPECIAL_TAB;
inline constexpr int32_t kSpecialWordEnd = SO_SPECIAL_WORD_END;
inline constexpr int32_t kSpecialKeyword = SO_SPECIAL_4;
inline constexpr int32_t kSpecialFunction = SO_SPECIAL_6;

// SoAlign values, also kept in DxSave.curAlign (0: none sent yet).
inline constexpr uint8_t kAlignNone = 0;
inline constexpr uint8_t kAlignLeft = SO_ALIGN_1;
inline constexpr uint8_t kAlignCentre = SO_ALIGN_3;
inline constexpr uint8_t kAlignJustify = SO_ALIGN_4;

// SoTabStop.type, and what each stop carries.
inline constexpr int16_t kTabLeft = SO_TAB_TYPE_1;
inline constexpr int16_t kTabRight = SO_TAB_TYPE_2;
inline constexpr int16_t kTabDecimal = SO_TAB_TYPE_4;
inline constexpr int16_t kDecimalPoint = SO_TAB_ALIGN_CHAR;
inline constexpr int16_t kTabLeader = SO_TAB_LEADER;

// SoBreak kinds, and the answer to a paragraph end that ends the read call.
inline constexpr int32_t kBreakParagraph = SO_BREAK_PARAGRAPH;
inline constexpr int32_t kBreakDocumentEnd = SO_BREAK_END;
inline constexpr int32_t kBreakAnswerStop = SO_BREAK_STOP;

// ---- Decoding state ----------------------------------------------------------

// DxProc.dxVersion: the generation, set by VwStreamOpen.
inline constexpr int16_t kGeneration30 = 30;  // DX 3.0 and below: records
inline constexpr int16_t kGeneration31 = 31;  // DX 3.1: lines

// DxSave.modeBits: where mode 39 was switched on.
inline constexpr uint16_t kModeBitText =
    DX_MODE_BIT_39;  // outside the tab context: paragraphs join
inline constexpr uint16_t kModeBitTab = DX_MODE_BIT_39_TAB;  // in the tab context
inline constexpr uint16_t kModeBitsAny = kModeBitText | kModeBitTab;

// DxSave.lookAheadState.
enum : int16_t {
    kNothingAnnounced = DX_LOOK_NONE,
    kKeywordCommandNext = DX_LOOK_KEYWORD,  // "{)|L": the next "|L" reads a command
    kKeywordsSilenced = DX_LOOK_SILENCED,   // "{+|L" or a command read: every "|L" is ignored
    kCentredParagraph = DX_LOOK_CENTRED,    // "{+|J": alignment 3 until the paragraph end
};

}  // namespace dx
