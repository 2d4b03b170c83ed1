#pragma once
#include <optional>
// The sales editor's side windows: TFFrmControliPA (what an electronic invoice
// of the saved document still needs), TFNuovaDestinazioneMerce (a new goods
// destination of the document's customer, into the document at once),
// TFNumeratori (the series of the document's name) and TFControlloBuchi (numbers
// given twice and missing, every series).
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_Documento.h"
#include "app/documents/U_Misure.h"
#include "app/documents/U_NuovaDestinazione.h"
#include "app/documents/U_Numerazione.h"
#include "app/documents/U_StampaReport.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// A row's quantity measured: the area (by multiples or with a minimum billed a
// piece), the perimeter or the volume. Enter moves from field to field; on the last
// one it computes, as "Calcola" does; the dialog then closes with the measure.
enum class TTipoMisura { Area, Perimetro, Volume };
class TFCalcoloMisure : public TShapedForm {
public:
    TFCalcoloMisure(zel::ui::TComponent* AOwner, TTipoMisura tipo, int decimaliQuantita,
                    std::function<void(const std::string&)> avviso);
    static const zel::ui::TWindowClass& Classe();  // layout: U_CalcoloMisure.zfm

    zel::ui::TEdit *H = nullptr, *L = nullptr, *P = nullptr, *PEZZI = nullptr, *Q4 = nullptr;
    zel::ui::TComboBox* cxTipoArea = nullptr;  // "Multiplo" or "Minimo Fatt."
    ZelBitBtn *BtnCalcola = nullptr, *BtnAnnulla = nullptr;

    void CalcolaClick();
    void AnnullaClick() { SetModalResult(zel::ui::mrCancel); }
    // After "Calcola": the measure and the values typed (Q1..Q4 of the row).
    std::optional<TMisura> Misura;
    zel::Currency Q1v, Q2v, Q3v, Q4v;

private:
    std::vector<zel::ui::TEdit*> Campi() const;
    bool Leggi(zel::ui::TEdit* e, const std::string& nome, bool intero, zel::Currency& v);
    TTipoMisura tipo_;
    int decimali_;
    std::function<void(const std::string&)> avviso_;
};

class TFFrmControliPA : public TShapedForm {
public:
    explicit TFFrmControliPA(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FrmControliPA.zfm
    zel::ui::TMemo* mErrori = nullptr;
};

class TFNuovaDestinazioneMerce : public TShapedForm {
public:
    TFNuovaDestinazioneMerce(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_NuovaDestinazioneMerce.zfm

    zel::ui::TEdit *RAG = nullptr, *INDI = nullptr, *CAP = nullptr, *PROV = nullptr, *LOCALITA = nullptr,
                   *NAZIONE = nullptr, *COD_CLIENTE = nullptr, *COD_COOP = nullptr, *COD_SOCIO = nullptr,
                   *CUP = nullptr, *CIG = nullptr, *CODICE_UNIVOCO_UFFICIO = nullptr, *NUMDOC = nullptr,
                   *DATADOC = nullptr, *EDI_UNB = nullptr, *EDI_GLN_SOCIETA = nullptr,
                   *EDI_COD_NEG_GLOBALE = nullptr;
    zel::ui::TComboBox* TIPO_ORDINE = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;

    // Ready for the customer (see TNuovaDestinazione::Prepara); shown modally next.
    void Prepara(int ID_CLI);
    void OkClick();
    void AnnullaClick();
    // The destination saved by "OK" (0: none).
    int Salvata() const { return salvata_; }

private:
    void Mostra();
    TNuovaDestinazione dest_;
    int salvata_ = 0;
};

// The conditions of a saved document that differ from the customer card; "OK"
// writes the ticked ones into the card. A click on the "Cambia" title ticks or
// unticks them all.
class TFTMP : public TShapedForm {
public:
    TFTMP(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFTMP() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_tmp.zfm

    zel::ui::TLabel* Testo = nullptr;
    zel::ui::TDataSource* DsTMP = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;

    // The records, every one ticked as the saved all-state says.
    void Prepara(int ID_CLI, std::vector<TCondizioneCliente> condizioni);
    void OkClick();
    void AnnullaClick();
    int Check() const { return check_; }
    zel::db::Dataset& TMP() { return tmp_; }

private:
    void Spunta(int riga);
    void SpuntaTutte();
    void RicordaCheck();  // into Zelvora.ini, section FTMP, key Check
    TAmbienteRecord amb_;
    int idCli_ = 0;
    int check_ = 1;  // the "Cambia" title: 1 all ticked, 0 none
    std::vector<TCondizioneCliente> cond_;
    zel::db::Dataset tmp_;
};
// The template, printer and copies of a document name: the entry chosen in the
// list is saved with them; without a choice nothing is written.
class TFSceltaReport : public TShapedForm {
public:
    TFSceltaReport(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_SceltaReport.zfm

    zel::ui::TLabel* NOMEDOC = nullptr;
    zel::ui::TListBox* Lista = nullptr;
    zel::ui::TComboBox* Stampante = nullptr;
    zel::ui::TEdit* NCOPIE = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;

    int ID_NOMEDOC = 0;
    // The caller fills Lista and sets ID_NOMEDOC, then shows the dialog modally.
    void PreparaForm();
    void OkClick();
    void AnnullaClick();

private:
    TAmbienteRecord amb_;
    TSceltaReport riga_;
    std::vector<int> stampanti_;
};

// A question answered with "OK" or "Annulla"; files dropped on it are listed
// and become the answer's files.
class TFTrascinaFile : public TShapedForm {
public:
    explicit TFTrascinaFile(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_TrascinaFile.zfm

    zel::ui::TLabel* Testo = nullptr;
    zel::ui::TListBox* Files = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;

    void OkClick();
    void AnnullaClick();
};

// Shows the question modally: the dropped files when "OK" was pressed, nothing otherwise.
std::optional<std::vector<std::string>> DialogoTrascinaFile(zel::ui::TComponent* owner, const std::string& caption,
                                                            const std::string& testo);

// Shows TFTMP modally for a saved document's differing conditions.
void ApriCondizioniCliente(const TAmbienteRecord& amb, int ID_CLI, std::vector<TCondizioneCliente> condizioni);

// Registers TFNumeratori and TFControlloBuchi with the window registry.
void RegistraFinestreNumerazione();

class TFNumeratori : public TShapedForm {
public:
    TFNumeratori(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Numeratori.zfm

    zel::ui::TLabel *TIPODOC = nullptr, *NOMEDOC = nullptr, *NOME = nullptr, *Suggerito = nullptr;
    zel::ui::TEdit* NUM = nullptr;
    zel::ui::TListBox *Condivisi = nullptr, *Buchi = nullptr, *Doppi = nullptr;
    ZelBitBtn *BtnSalva = nullptr, *BtnChiudi = nullptr;

    // The document name to show; the same name again changes nothing.
    void SetID_NOMEDOC(int ID_NOMEDOC);
    int ID_NUM() const { return num_.ID_NUM; }
    void SalvaClick();
    void ChiudiClick();
    // A next number typed and not saved keeps the window open.
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TAmbienteRecord amb_;
    TNumeratore num_;
    bool salvato_ = false;
};

class TFControlloBuchi : public TShapedForm {
public:
    TFControlloBuchi(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFControlloBuchi() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ControlloBuchi.zfm

    ZelBitBtn *BtnDoppi = nullptr, *BtnBuchi = nullptr, *BtnCerca = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagDoppi = nullptr, *PagBuchi = nullptr;
    zel::ui::TLabel *TitoloDoppi = nullptr, *TitoloBuchi = nullptr;
    zel::ui::TDataSource *DsSerie = nullptr, *DsDoppi = nullptr, *DsDocumenti = nullptr, *DsBuchi = nullptr;
    zel::ui::TDBGrid *GrSerie = nullptr, *GrDoppi = nullptr, *GrDocumenti = nullptr, *GrBuchi = nullptr;

    void DoppiClick();
    void BuchiClick();
    // Every series' missing numbers of the fiscal year, shown for the selected one.
    void CercaClick();
    // "<<<": the duplicate's document into the open editor.
    void VaiClick();
    void FormClose(zel::ui::TCloseAction& Action);

    zel::db::Dataset& Serie() { return serie_; }
    zel::db::Dataset& Doppi() { return doppi_; }
    zel::db::Dataset& Documenti() { return documenti_; }

private:
    void SerieScelta();
    void DoppioScelto();
    TAmbienteRecord amb_;
    zel::db::Dataset serie_, doppi_, documenti_, buchi_;
    std::vector<TBuco> tuttiBuchi_;
};

// The foot's totals of a document's head, as both sales editors show them.
struct TEtichetteTotali {
    zel::ui::TLabel *Merce, *Sconto, *Spese, *Imponibile, *Iva, *Totale, *DaPagare, *Raee, *Prov;
};
void MostraTotaliTesta(const rDOCMAST& t, const TEtichetteTotali& e);

}  // namespace zelvora
