/*
 * Switches a list window between browsing and editing, keeping one flag in step with the dataset.
 */
#include "app/records/U_ObjEditSalva.h"

namespace zelvora {

TObjEditSalva::TObjEditSalva(zel::db::Dataset& ds, bool conNuovo) : ds_(ds), conNuovo_(conNuovo) {}

void TObjEditSalva::Edit() {
    inModifica_ = true;
    if (ds_.IsEmpty())
        ds_.Append();
    else
        ds_.Edit();
}

void TObjEditSalva::Nuovo() {
    inModifica_ = true;
    ds_.Append();
}

void TObjEditSalva::Salva() {
    const auto s = ds_.State();
    if (s == zel::db::DataSetState::Edit || s == zel::db::DataSetState::Insert) ds_.Post();
    // Cleared only after Post returns, so a failed post leaves the window in editing mode.
    inModifica_ = false;
}

}  // namespace zelvora
