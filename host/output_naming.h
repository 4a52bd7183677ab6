// How an output is named after its input, and which inputs would write one
// output.  The input's extension is replaced only when it is a DX one
// (".dx", ".dxt" in any case, with or without a version suffix such as
// ";1"); any other name keeps all of itself and gets the new extension
// after it, so that "budget.final 0830" and "budget.final 0350" stay apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dxhost {

// Whether `name` (a base name) ends in a DX extension, version suffix
// included: "letter.dx", "LETTER.DXT;12".  The part before the dot must not
// be empty (".dx" is a hidden file's whole name).
bool has_dx_extension(std::string_view name);

// The output's base name for `input` (a path; "-" is standard input, named
// "stdin") in a format whose extension is `extension` (without the dot):
// "dir/letter.dx" -> "letter.txt", "LETTER.DX;1" -> "LETTER.txt",
// "budget.final 0830" -> "budget.final 0830.txt".
std::string output_name(const std::string &input, std::string_view extension);

// The output of another format beside `output` (named for a format whose
// extension is `from`): the same name with `to` in place of `from`
// ("out/letter.txt", "txt", "pdf" -> "out/letter.pdf"), or with `to`
// appended when the name does not end in `from`.
std::string output_in_format(const std::string &output, std::string_view from, std::string_view to);

// For each of `outputs` (outputs[i] is what inputs[i] would write; "" for
// none), why it cannot be written: "" when no other input writes the same
// output, else a reason that names every other input that does.
std::vector<std::string> output_collisions(const std::vector<std::string> &inputs,
                                           const std::vector<std::string> &outputs);

}  // namespace dxhost
