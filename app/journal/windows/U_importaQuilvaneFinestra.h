#pragma once
// TFimportaQuilvane "Importa quilvane": the schools' settings (items, descriptions
// and accounts of the five kinds of line), the sheet's rows with the parent,
// pupil and existing invoice found for each, and the invoices made from them.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_importaQuilvane.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

struct TAmbienteQuilvane {
    TAmbienteRecord Record;
    std::function<std::string()> FileScuole;  // ParametriScuola.xml of the company
    std::function<int()> RLiva;               // the VAT code of free document rows
};

class TFimportaQuilvane : public TShapedForm {
public:
    TFimportaQuilvane(zel::ui::TComponent* AOwner, TAmbienteQuilvane amb);
    ~TFimportaQuilvane() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_importaQuilvane.zfm

    zel::ui::TButton *btnApriFile = nullptr, *btnNuova = nullptr, *btnModifica = nullptr, *btnSalva = nullptr,
                     *btnElimina = nullptr, *cxImporta = nullptr;
    zel::ui::TLabel* lblFile = nullptr;
    zel::ui::TEdit *DataFattura = nullptr, *SCUOLA = nullptr;
    zel::ui::TComboBox* Scuole = nullptr;
    std::array<zel::ui::TEdit*, 5> ID_AAA{}, DES{}, CCO{};
    zel::ui::TDataSource* DsFatture = nullptr;
    zel::ui::TDBGrid* grdFatture = nullptr;
    zel::ui::TProgressBar* Progresso = nullptr;

    void btnApriFileClick();
    // Reads the sheet of `file` (the one already read is not read again).
    void ApriFile(const std::string& file);
    // The rows of a sheet, as a file's "FOGLIO 1" gives them.
    void CaricaFoglio(const TFoglio& foglio);
    void cxImportaClick();
    void ScuoleChange();
    void NuovaScuolaClick();
    void ModificaScuolaClick();
    void ScuoleAfterPost();    // "Salva"
    void ScuoleAfterDelete();  // "Elimina"
    // An item key typed: its description and account follow. A description
    // emptied: the kind's item and account go.
    void VoceArticoloExit(zel::ui::TObject* Sender);
    void VoceDescrizioneExit(zel::ui::TObject* Sender);
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

    const std::vector<TRigaQuilvane>& Righe() const { return righe_; }
    const std::vector<TScuola>& ElencoScuole() const { return scuole_; }
    bool InModifica() const { return modifica_; }

private:
    void MostraScuola();
    void Abilita();
    void MostraRighe();
    void ScriviFile();
    TScuola ScuolaCorrente() const;
    int Voce(zel::ui::TObject* Sender, const std::array<zel::ui::TEdit*, 5>& edit) const;

    TAmbienteQuilvane amb_;
    std::string file_, fileScuole_;
    std::vector<TScuola> scuole_;
    int corrente_ = -1;
    TScuola bozza_;
    bool modifica_ = false, nuova_ = false;
    std::vector<TRigaQuilvane> righe_;
    zel::db::Dataset fatture_;
};

}  // namespace zelvora
