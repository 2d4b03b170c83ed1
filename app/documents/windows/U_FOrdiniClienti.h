#pragma once
// TFOrdiniClienti ("Ordini clienti"): a customer's open order lines, the quantity to
// deliver per line, and "Gira a documento di  vendita >>>", which fills a new sales
// document of the editor (or, in cash-register mode, the till's receipt) with rows
// pointing back to their order lines. Thin over the rules of U_OrdiniClienti.
#include <map>
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_OrdiniClienti.h"
#include "app/documents/windows/U_Documento.h"
#include "app/records/U_DatiAggiuntivi.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// What takes a delivery: the sales editor, and the till when it implements it.
// False when nothing was filled (the reason already told).
class IConsegnaOrdiniCliente {
public:
    virtual ~IConsegnaOrdiniCliente() = default;
    virtual bool ConsegnaOrdini(const TConsegnaOrdini& c) = 0;
};

class TFOrdiniClienti : public TShapedForm {
public:
    TFOrdiniClienti(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);
    ~TFOrdiniClienti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FOrdiniClienti.zfm

    zel::ui::TComboBox *Clienti = nullptr, *TrasformaIn = nullptr;
    zel::ui::TCheckBox *Esaudito = nullptr, *TuttiOrdini = nullptr, *DestinazioneOrdine = nullptr, *Spese = nullptr,
                       *Sconti = nullptr;
    zel::ui::TCheckListBox* Ordini = nullptr;
    zel::ui::TDataSource *DsRighe = nullptr, *DsSpese = nullptr;
    zel::ui::TDBGrid *Griglia = nullptr, *GrigliaSpese = nullptr;
    zel::ui::TEdit *SP1 = nullptr, *SP2 = nullptr, *SP3 = nullptr, *SP1_PER = nullptr, *SP2_PER = nullptr,
                   *SP3_PER = nullptr, *ScontoCifra = nullptr, *ScontoPerc = nullptr;
    zel::ui::TLabel *LabSP1 = nullptr, *LabSP2 = nullptr, *LabSP3 = nullptr;
    ZelBitBtn *BtnConsegnaPossibile = nullptr, *BtnConsegnaTutto = nullptr, *BtnGira = nullptr;

    // The editor that receives the delivery: the window, shared with the till, leaves
    // cash-register mode when the editor opens it.
    void SetDocumento(IConsegnaOrdiniCliente* d);
    // Cash-register mode (the till opens the window): the delivery goes to the till's
    // receipt; "Trasforma in:" is off.
    void ModalitaRegistratore();
    bool xRegistratoreCassa = false;

    void FormShow();
    void ClientiChange();
    void EsauditoClick();
    void OrdiniClickCheck();
    void TuttiOrdiniClick();
    // "Destinazione ordine", "Spese", "Sconti": what the orders' captions show.
    void DescrizioneClick();
    void ConsegnaPossibileClick();
    void ConsegnaTuttoClick();
    void GiraClick();

    // The customer's lines as entered (tests read them).
    const std::vector<TRigaOrdineCliente>& Righe() const { return righe_; }

private:
    void Avviso(const std::string& t);
    void CaricaClienti();
    void CaricaDocumenti();
    void CaricaRighe();
    void MostraRighe();
    void CalcolaSpese();
    // The line of the grid's current row (nullptr: none).
    TRigaOrdineCliente* RigaCorrente();
    // A click on "Esaudito": the line's flag flips, written at once.
    void EsauditoRiga();
    // The lines of the checked orders, as the grid shows them.
    std::vector<TRigaOrdineCliente> Visibili() const;
    int Cliente() const;
    TAmbienteDocumenti amb_;
    IConsegnaOrdiniCliente* documento_ = nullptr;
    // The company's own columns of the lines (DOCDET_AGG), shown read-only, by line.
    std::vector<TColonnaAggiuntiva> agg_;
    std::map<int, std::map<std::string, std::string>> valoriAgg_;
    zel::db::Dataset righeDs_, speseDs_;
    std::vector<TClienteOrdini> clienti_;
    std::vector<TOrdineAperto> ordini_;
    std::vector<TRigaOrdineCliente> righe_;
    std::vector<TNomeDocConsegna> nomi_;
    std::array<std::string, 3> nomiSpese_{"Spesa1", "Spesa2", "Spesa3"};
    bool carica_ = false;
    std::string fileGriglie_;
};

// Registers TFOrdiniClienti with the window registry.
void RegistraOrdiniClienti();

}  // namespace zelvora
