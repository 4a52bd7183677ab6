// dxfilter.Document: a document read call by call or paragraph by
// paragraph, with checkpoints between paragraphs.
#ifndef DXFILTER_PY_DOCUMENT_BINDING_H
#define DXFILTER_PY_DOCUMENT_BINDING_H

#include <pybind11/pybind11.h>

namespace dxpy {
void bindDocument(pybind11::module_ &m);
}

#endif
