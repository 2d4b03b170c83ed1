# Turns one form file into a C++ source that holds its text (run by zel_add_forms
# at build time): -DIN=<form file> -DOUT=<source> -DID=<identifier> -DREL=<path for messages>
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp" "// Generated from ${REL} by zel_add_forms: edit the form file, not this.
#include \"platform/ui/FormFile.h\"
namespace {
const unsigned char text[] = {
${bytes}0};
}  // namespace
namespace zel::forms {
extern const ::zel::ui::TFormText ${ID};
const ::zel::ui::TFormText ${ID}{\"${REL}\", reinterpret_cast<const char*>(text)};
}  // namespace zel::forms
namespace {
const bool registered = ::zel::ui::RegisterFormText(&::zel::forms::${ID});
}  // namespace
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
