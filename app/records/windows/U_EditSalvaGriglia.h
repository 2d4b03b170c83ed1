#pragma once
// The edit/save buttons of a simple list window without a record navigator:
// "Modifica", "Salva" and (when the window has it) "Nuovo" over one grid. The
// buttons, the grid's editing and its data source's automatic edit follow the
// two modes of TObjEditSalva; writing the posted rows is the window's business
// (its dataset's BeforePost), so a refused write keeps the list in edit.
#include <functional>

#include "app/records/U_ObjEditSalva.h"
#include "platform/ui/DBCtrls.h"

namespace zelvora {

class TZelBmp;
class ZelBitBtn;

class TEditSalvaGriglia {
public:
    // bmp: the standard faces (none: the buttons keep their captions). The
    // buttons' clicks are taken over; the grid starts read-only.
    TEditSalvaGriglia(ZelBitBtn& edit, ZelBitBtn& salva, ZelBitBtn* nuovo, zel::ui::TDataSource& s,
                      zel::ui::TDBGrid& g, TZelBmp* bmp);
    TEditSalvaGriglia(const TEditSalvaGriglia&) = delete;
    TEditSalvaGriglia& operator=(const TEditSalvaGriglia&) = delete;

    void Edit();
    void Nuovo();
    // The cell being typed is written first; a write the window refuses is shown
    // ("Errore nel salvataggio") and the list stays in edit.
    void Salva();
    bool InModifica() const { return regole_.GrigliaModificabile(); }

private:
    // Into editing by `passo`; a refusal is shown under `errore` and the list stays browsing.
    void Entra(const std::function<void()>& passo, const char* errore);
    void Applica();
    ZelBitBtn &edit_, &salva_;
    ZelBitBtn* nuovo_;
    zel::ui::TDataSource& s_;
    zel::ui::TDBGrid& g_;
    TObjEditSalva regole_;
};

}  // namespace zelvora
