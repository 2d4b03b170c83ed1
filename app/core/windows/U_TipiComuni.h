#pragma once
// The state an editing form keeps of itself (its frmStato).
namespace zelvora {

enum class TStato { stClose, stBrowse, stEdit, stInsert };
using enum TStato;

// OnCloseQuery of an editing form: a form with unsaved changes (edit or insert
// state) stays open and says so. True when the form may close.
bool FormChiudibile(TStato stato);

}  // namespace zelvora
