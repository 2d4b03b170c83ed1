#pragma once
// The program's own component classes as form files name them (ZelBitBtn, TBot,
// TShapedForm as a window's base). Registered once, before the first window loads.
namespace zelvora {

void RegistraComponentiZel();

}  // namespace zelvora
