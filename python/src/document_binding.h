// dxfilter.Document: a document read call by call or paragraph by
// paragraph, with checkpoints between paragraphs.
#pragma once

#include <pybind11/pybind11.h>

namespace dxpy {
void bind_document(pybind11::module_ &m);
}
