#pragma once
// The record navigator: a toolbar placed on a data-entry form that keeps the
// form's record dataset on exactly one row. Moving asks the database for the key
// of the neighbouring row and re-opens the record dataset on that key, so rows
// added by other workstations are reached without refreshing.
#include <cstdint>
#include <optional>
#include <string>

#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_ZelBtns.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Forms.h"

namespace zelvora {

class TZelBmp;
class TVariabiliINI;

// A form's record dataset: a query on the main connection whose one parameter
// is the key of the row it holds. Data() stays the same object across re-opening,
// so the data sources bound to it keep working.
class TCdsChiave : public TMyQ {
public:
    // sql holds one parameter, named `parametro` (":ID" → "ID").
    TCdsChiave(TSQLConnection& Dati, std::string sql, std::string parametro);
    // Close, set the key, open.
    void ApriChiave(std::int64_t chiave);
    void Open() { ApriChiave(chiave_); }
    std::int64_t Chiave() const { return chiave_; }

private:
    std::string param_;
    std::int64_t chiave_ = 0;
};

class TNAV : public zel::ui::TPanel {
public:
    static constexpr unsigned IntervalloRipetizione = 150;

    explicit TNAV(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // its buttons: U_NAV.zfm

    // ---- set by the form before CaricaBmp
    TCdsChiave* CDS = nullptr;
    std::string NAVtabella, NAVid, NAVOrdina;
    bool cancellati = false;
    bool Numero = false;
    // The main connection the key queries run on; the glyph store (none: no glyphs).
    zel::db::Connection* Dati = nullptr;
    TZelBmp* Bmp = nullptr;

    zel::ui::TPanel* ToolBar1 = nullptr;
    zel::ui::TDataSource* S = nullptr;
    zel::ui::TTimer* AVANTI = nullptr;
    zel::ui::TTimer* INDIETRO = nullptr;
    ZelBitBtn *Primo, *precedente, *seguente, *ultimo, *refresh, *Salva, *new_, *Edit, *cancella, *cerca,
        *cassetto, *Provvigioni, *RegCassa, *Immagine, *NoImmagine, *Imbuto, *Ingranaggio, *Tabella, *Anteprima,
        *Stampa, *StampeAggiuntive, *Email, *bPrimaNota, *bListini, *bOrdine, *bOrdineEcom, *bEtichette,
        *btnCopiaD, *btnIncollaD, *btnStella;

    // Builds the key queries, dresses the buttons and enters browse mode. Raises
    // when the table or column names are not plain identifiers.
    void CaricaBmp();
    void CaricaBmpNew();
    void Naviga();
    void Modifica();
    void apertura();
    void btnAcceso(ZelBitBtn* b);
    void btnSpento(ZelBitBtn* b);

    void Max();
    void Min();
    void Avanti();
    void Indietro();
    void keyAvanti();
    void KeyIndietro();
    void spostaCancellato(std::int64_t P);
    std::int64_t ValorePosizione() const;
    void SpegniAvanti();
    void SpegniIndietro();

    // The SQL of the four key queries (after CaricaBmp).
    const std::string& SqlAvanti() const { return qAvanti_; }
    const std::string& SqlIndietro() const { return qIndietro_; }
    const std::string& SqlMax() const { return qMax_; }
    const std::string& SqlMin() const { return qMin_; }

    // Button handlers of the frame.
    void NuovoClick();
    void EditClick();
    void SalvaClick();
    void RefreshClick();
    void CancellaClick();

private:
    // ---- handlers of the buttons and the repeat timers
    void PrimoClick();
    void SeguenteGiu(zel::ui::TMouseButton, zel::ui::TShiftState, int, int);
    void SeguenteSu(zel::ui::TMouseButton, zel::ui::TShiftState, int, int);
    void PrecedenteGiu(zel::ui::TMouseButton, zel::ui::TShiftState, int, int);
    void PrecedenteSu(zel::ui::TMouseButton, zel::ui::TShiftState, int, int);
    void SeguenteClick();
    void PrecedenteClick();
    void AvantiTimer();
    void IndietroTimer();
    std::int64_t Chiave(const std::string& sql, std::optional<std::int64_t> P) const;
    void Vai(std::int64_t chiave);
    void Stato(ZelBitBtn* b, bool on) { on ? btnAcceso(b) : btnSpento(b); }
    std::string qAvanti_, qIndietro_, qMax_, qMin_;
    bool noClick_ = false;
};

// Key handlers of forms with a navigator (KeyPreview on).
void NavTastoPremuto(zel::ui::Word& Key, zel::ui::TShiftState Shift, TNAV* Nav, zel::ui::TForm* Form);
void NavTastoRilasciato(zel::ui::Word& Key, zel::ui::TShiftState Shift, TNAV* Nav, zel::ui::TForm* Form);
// Key handler of the customer form's fields (ds may be none).
void TastiAnagrafica(zel::ui::TForm* Form, zel::ui::Word& Key, zel::ui::TDataSource* ds);
// Gives the form's edit controls and grids (those of its frames too) the look and
// the editing switches of S's state: edit colours in edit or insert state,
// browse colours otherwise; focused controls get the focus colour.
void ImpostaModalitaModifica(zel::ui::TDataSource& S, zel::ui::TForm& Form, const TVariabiliINI& ini);

}  // namespace zelvora
