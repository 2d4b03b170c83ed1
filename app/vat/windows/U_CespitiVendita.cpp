/*
 * Sells purchased assets through a document made in the document editor, then writes the asset
 * side of the sale. CaricaCespiti fills candidati_ and the in-memory cespiti_ with the same
 * purchases, and cxVendiClick matches them again by ID_AMM: the grid supplies the tick and the
 * price, candidati_ the rest. The document is saved first and the asset movements follow in a
 * separate unit of work, so the first can stand without the second. The constructor leaves the
 * list empty, so CaricaCespiti has to be called before there is anything to sell.
 */
#include "app/vat/windows/U_CespitiVendita.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/windows/U_PopupScheda.h"
#include "app/vat/windows/U_Cespiti.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_CespitiVendita)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;
using zel::db::FieldType;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFCespitiVendita::Classe), true);
}  // namespace

// The factory passes the shared environment, which is fetched when the window is created and not
// at registration.
void RegistraFinestraCespitiVendita() {
    RegistraFinestra("TFCespitiVendita", [](TComponent* owner) -> TForm* {
        return new TFCespitiVendita(owner, AmbienteRecordCondiviso());
    });
}

const TWindowClass& TFCespitiVendita::Classe() {
    using T = TFCespitiVendita;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCespitiVendita", zel::forms::U_CespitiVendita, "TShapedForm");
        c.On("cxVendiClick", &T::cxVendiClick).On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("DsCespiti", &T::DsCespiti).Component("ID_NOMEDOC", &T::ID_NOMEDOC)
            .Component("CLIENTE", &T::CLIENTE).Component("DATDOC", &T::DATDOC).Component("cxVendi", &T::cxVendi)
            .Component("gCespiti", &T::gCespiti);
        return c;
    }();
    return c;
}

// The fields are defined here because the change handlers below attach to them. CaricaCespiti
// appends its values by position, so a field added or moved here needs the same change there.
TFCespitiVendita::TFCespitiVendita(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      cespiti_(zel::db::Dataset::CreateInMemory({{"ID_AMM", FieldType::Integer},
                                                 {"DESCRIZIONE_CESPITE", FieldType::String, 80},
                                                 {"DESCRIZIONE", FieldType::String, 200},
                                                 {"VARIAZIONE_IMPORTO", FieldType::Numeric, 0, 2},
                                                 {"AMMORTIZZATO", FieldType::Numeric, 0, 2},
                                                 {"RESIDUO", FieldType::Numeric, 0, 2},
                                                 {"PREZZO", FieldType::Numeric, 0, 2},
                                                 {"PLU_MIN", FieldType::Numeric, 0, 4},
                                                 {"VENDI", FieldType::Integer}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    TColumn& g = gCespiti->AddColumn("DESCRIZIONE_CESPITE", "Cespite->", 200);
    // Groups the rows by asset, so several purchases of one asset appear together under its
    // description.
    g.GroupIndex = 0;
    g.ReadOnly = true;
    gCespiti->AddColumn("DESCRIZIONE", "Descrizione", 250).ReadOnly = true;
    for (const auto& [campo, titolo] : std::initializer_list<std::pair<const char*, const char*>>{
             {"VARIAZIONE_IMPORTO", "Acquisto"}, {"AMMORTIZZATO", "Ammortizzato"}, {"RESIDUO", "Residuo"},
             {"PREZZO", "P.zzo vendita"}, {"PLU_MIN", "Plus/Minus"}}) {
        TColumn& c = gCespiti->AddColumn(campo, titolo, 95);
        // Of the amounts only the price can be typed in; the others come from the candidates or
        // are worked out.
        c.ReadOnly = std::string(campo) != "PREZZO";
        c.DisplayFormat = ",0.00";
        c.Summary = skSum;
        c.SummaryFormat = "#,##.00";
    }
    gCespiti->AddColumn("VENDI", "Vendi", 50);
    gCespiti->SetFooterVisible(true);
    gCespiti->ColumnsChanged();
    cespiti_.FieldByName("PREZZO").SetOnChange([this](zel::db::Field f) {
        // The gain or loss is price minus residual: a price of 1,200 on a residual of 1,000 gives
        // 200. An empty price counts as zero and gives a loss of the whole residual, here -1,000.
        const Currency p = f.IsNull() ? Currency() : f.AsCurrency();
        cespiti_.FieldByName("PLU_MIN").SetValue(Value(p - cespiti_.FieldByName("RESIDUO").AsCurrency()));
    });
    // Ticked: the asset must have every account its entries use.
    cespiti_.FieldByName("VENDI").SetOnChange([this](zel::db::Field f) {
        // controllo_ mutes this check while the code itself writes the field. Clearing a tick
        // needs no check either, so only the value 1 goes on.
        if (controllo_ || f.IsNull() || f.AsInteger() != 1) return;
        const int id = cespiti_.FieldByName("ID_AMM").AsInteger();
        for (const TCandidatoVendita& c : candidati_) {
            if (c.ID_AMM != id) continue;
            if (const std::string m = ContiMancantiVendita(c); !m.empty()) {
                // The tick is taken back before the message appears, so a purchase with missing
                // accounts cannot stay marked for sale.
                controllo_ = true;
                cespiti_.FieldByName("VENDI").SetValue(Value(0));
                controllo_ = false;
                MessaggioAttenzione(m);
            }
        }
    });
    DsCespiti->SetDataSet(&cespiti_);
    DATDOC->SetText(zel::DateToStr(zel::Date()));
    // Without Dati the window still opens, but with no document types and no customer picker;
    // cliente_ then stays null and is tested before use.
    if (!amb_.Dati) return;
    std::vector<TNomeDocumentoVendita> nomi;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { nomi = NomiDocumentoVendita(tr); });
    for (const TNomeDocumentoVendita& n : nomi) {
        // nomi_ runs parallel to the combo's items: the selected index is later used to find the
        // id here, so both must be extended together and in the same order.
        nomi_.push_back(n.ID_NOMEDOC);
        ID_NOMEDOC->Items().Add(n.NOMEDOC + " (" + std::to_string(n.NUM) + ")");
    }
    const TAmbienteRecord a = amb_;
    cliente_ = std::make_unique<TPopupScheda>(CLIENTE, "cxPopCCC", "ID_CLI",
                                              [a](int k) { return zel::Trim(TdbCliente(a, k).RAG()); });
    cliente_->SetModifica(true);
    // A key that is not a number becomes 0, which SceltoCliente takes as no customer.
    cliente_->OnScelta = [this](const std::string& k) { SceltoCliente(static_cast<int>(zel::StrToInt64Def(k, 0))); };
    try {
        // The result is dropped. Reading it here brings a problem to light when the window opens;
        // the sale reads it again for its own use.
        Lettura(amb_.Connessione(), [](zel::db::Transaction& tr) { LeggiCausaliCespiti(tr); });
    } catch (const std::exception& e) {
        MessaggioAttenzione("errore in getCausali\n" + std::string(e.what()));
    }
}

TFCespitiVendita::~TFCespitiVendita() {
    // The picker is built on the CLIENTE control and its handler uses this window, so it goes
    // first, while both still exist. The data source then releases cespiti_ before that member is
    // destroyed.
    cliente_.reset();
    DsCespiti->SetDataSet(nullptr);
}

// Any id below 1 means no customer and empties the name. The sale tests the name, so a customer
// whose name is blank is refused as well.
void TFCespitiVendita::SceltoCliente(int id) {
    ID_CLI = id >= 1 ? id : 0;
    Cliente = ID_CLI ? zel::Trim(TdbCliente(amb_, ID_CLI).RAG()) : std::string();
}

void TFCespitiVendita::CaricaCespiti() {
    // Both stores are emptied before reading, so a failed read leaves an empty list and not old
    // rows. Ticks and typed prices are lost with each reload.
    cespiti_.EmptyDataSet();
    candidati_.clear();
    if (!amb_.Dati) return;
    try {
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { candidati_ = CandidatiVendita(tr); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    // Mutes the account check while the rows are loaded.
    controllo_ = true;
    for (const TCandidatoVendita& c : candidati_)
        cespiti_.AppendRecord({Value(c.ID_AMM), Value(c.DESCRIZIONE_CESPITE), Value(c.DESCRIZIONE),
                               Value(c.VARIAZIONE_IMPORTO), Value(c.AMMORTIZZATO), Value(c.RESIDUO), Value(c.PREZZO),
                               Value(c.PLU_MIN()), Value(0)});
    controllo_ = false;
    cespiti_.First();
}

// Every check comes before the document is started, so a refusal leaves nothing half made. After
// that the order is fixed: save the document, collect its row ids, find its ledger entry, and only
// then write the asset side, which needs all of these.
void TFCespitiVendita::cxVendiClick() {
    if (!amb_.Dati) return;
    TCausaliCespiti causali;
    try {
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { causali = LeggiCausaliCespiti(tr); });
    } catch (const std::exception& e) {
        MessaggioAttenzione("errore in getCausali\n" + std::string(e.what()));
        return;
    }
    // Takes the key the picker holds at this moment, whether or not its choice handler has run.
    if (cliente_) SceltoCliente(cliente_->Chiave());
    const int n = ID_NOMEDOC->ItemIndex();
    // With nothing selected the index is -1, which gives 0 and is refused below.
    const int nomedoc = n >= 0 && n < static_cast<int>(nomi_.size()) ? nomi_[n] : 0;
    if (nomedoc == 0) return MessaggioAttenzione("Scegliere il tipo di documento");
    if (Cliente.empty()) return MessaggioAttenzione("Scegliere il cliente");
    auto* editor = dynamic_cast<TFDocumentiAccompagnatori*>(CreaFinestraUnaVolta("TFDocumentiAccompagnatori"));
    if (!editor) return MessaggioAttenzione("Editor dei documenti non disponibile");
    TDocumento& d = editor->Documento();
    // The sale is built in the editor's own document object, so it must not be in the middle of
    // another edit.
    if (d.Stato() != TStatoDoc::stBrowse) return MessaggioAttenzione("Salvare il documento corrente");
    // A row still being edited is posted first, so that its last tick or price takes part in the
    // sale.
    if (cespiti_.State() != zel::db::DataSetState::Browse) cespiti_.Post();
    std::vector<TRigaVenduta> vendute;
    for (cespiti_.First(); !cespiti_.Eof(); cespiti_.Next()) {
        const zel::db::Field v = cespiti_.FieldByName("VENDI");
        if (v.IsNull() || v.AsInteger() != 1) continue;
        const int id = cespiti_.FieldByName("ID_AMM").AsInteger();
        for (const TCandidatoVendita& c : candidati_)
            if (c.ID_AMM == id) {
                // Works on a copy of the candidate: the typed price replaces the proposed one for
                // this sale, while candidati_ keeps its values.
                TRigaVenduta r{c, 0};
                r.c.PREZZO = cespiti_.FieldByName("PREZZO").AsCurrency();
                r.c.VENDI = true;
                vendute.push_back(std::move(r));
            }
    }
    if (vendute.empty()) return MessaggioAttenzione("Scegliere cosa vendere !");
    zel::TDateTime data{};
    if (!zel::TryStrToDate(zel::Trim(DATDOC->Text()), data)) return MessaggioAttenzione("Data non valida: " + DATDOC->Text());

    editor->Show();
    // Nuovo comes first because customer, date and ID_CAUS_VENDITA are set on the document it
    // starts.
    d.Nuovo(nomedoc, data);
    d.ImpostaCliente(ID_CLI);
    d.ImpostaData(data);
    d.Testa().FID_CAUS = causali.ID_CAUS_VENDITA;
    for (const TRigaVenduta& r : vendute) {
        // Each purchase becomes a row of quantity 1 at its sale price. If one row is refused the
        // whole document is cancelled, so no partial sale is saved.
        if (!d.AggiungiRigaLibera(r.c.DESCRIZIONE, r.c.PREZZO, Currency::FromInt(1), r.c.ID_IVA)) {
            d.Annulla();
            editor->MostraModello();
            return;
        }
        // The residual value is the row's cost; the revenue line goes to the asset account.
        rDOCDET& riga = d.Testa().FDOCDET.back();
        // A purchase of 1,000 with 400 depreciated gives a cost of 600. back() is the row just
        // added, so nothing may be added in between.
        riga.FACQ = (r.c.VARIAZIONE_IMPORTO - r.c.AMMORTIZZATO).ToDouble();
        riga.FCCO = r.c.CCO_CESPITE;
    }
    // The sold rows are the last ones: 3 sold out of 5 rows start at index 2. The position is
    // taken before saving, and the row ids are read from it afterwards.
    const std::size_t prima = d.Righe().size() - vendute.size();
    const bool salvato = d.Salvataggio();
    editor->MostraModello();
    // If the save fails the document stays in the editor and no asset movement is written.
    if (!salvato || d.Stato() != TStatoDoc::stBrowse) return;
    TDocumentoVendita doc;
    doc.DATDOC = data;
    // Number and suffix are joined without a separator: 12 and "A" give "12A".
    doc.Numero = std::to_string(d.Testa().NUMDOC()) + d.Testa().ALFADOC();
    doc.CLIENTE = Cliente;
    for (std::size_t i = 0; i < vendute.size(); ++i) vendute[i].ID_DOCDET = d.Righe()[prima + i].ID_DOCDET();
    try {
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
            zel::db::Statement st(tr, "SELECT FIRST 1 NREG, ID_PN FROM PN WHERE ID_DOC = :D ORDER BY ID_PN + 0");
            st.Set("D", d.Testa().ID_DOC());
            st.Execute();
            if (st.Next()) {
                doc.NREG = st.IsNull(0) ? 0 : st.GetInt(0);
                doc.ID_PN = st.GetInt(1);
            }
        });
    } catch (const std::exception&) {
        // A failed lookup is treated like one that finds no entry: the asset side is not written,
        // though the document is already saved.
        doc.ID_PN = 0;
    }
    if (doc.ID_PN == 0) return MessaggioAttenzione("Attenzione non trovo la scrittura in prima nota !");
    // The asset side of the sale stands or falls whole; the document stays saved either way.
    try {
        UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) { ScriviVenditaCespiti(tr, doc, vendute, causali); });
    } catch (const std::exception& e) {
        MessaggioAttenzione("Il documento " + doc.Numero +
                            " è salvato, ma i movimenti e le scritture dei cespiti non sono stati scritti:\n" + e.what());
    }
    // Reached also when writing the asset side failed: the register, if open, and the list here
    // both show what is really stored.
    if (auto* reg = dynamic_cast<TFCespiti*>(IstanzaFinestra("TFCespiti"))) reg->RefreshDati();
    CaricaCespiti();
}

void TFCespitiVendita::TastoGiu(Word& Key, TShiftState Shift) {
    // Return moves to the next control, or to the previous one with Shift. In the grid the key is
    // left alone, since it belongs to cell editing there.
    if (Key != VK_RETURN || ActiveControl() == gCespiti) return;
    if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
    Key = 0;
}

void TFCespitiVendita::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
