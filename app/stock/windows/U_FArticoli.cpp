/*
 * Shows, edits and saves one stock item. editor_ holds the record; MostraRecord copies it to the
 * boxes, grids and pages, and Leggi copies the screen back before a save. Moving, saving and
 * deleting change the record in editor_ and then call MostraRecord. Prices, lookups, variants,
 * batches and stock sit in in-memory row sets whose events carry typed values on, while flags such
 * as mostraScelte_ and mostrando_ mark values set by the card itself. SalvaClick runs in a fixed
 * order: read the screen, store in the editor's transaction, tell the shop, store the language
 * text, reload.
 */
#include "app/stock/windows/U_FArticoli.h"

#include <vector>
#include <optional>

#include "app/core/U_FunzioniDatabase.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TipiComuni.h"
#include "app/records/windows/U_AggiuntiviScheda.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_MyClipBoard.h"
#include "app/stock/U_Categorie.h"
#include "app/stock/U_Magazzino.h"
#include "app/stock/U_Prezzi.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "app/stock/windows/U_EShopMagazzino.h"
#include "app/stock/windows/U_FBREVI.h"
#include "app/stock/windows/U_FDistinta.h"
#include "app/stock/windows/U_FGiacenza.h"
#include "app/stock/windows/U_FLotti.h"
#include "app/stock/windows/U_FRicercheArticolo.h"
#include "app/stock/windows/U_FRiepilogoOrdineCliente.h"
#include "app/stock/windows/U_FRiepilogoOrdineFornitore.h"
#include "app/stock/windows/internal/Articoli.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_FArticoli)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;
using namespace articoli;

namespace {
// Registers the window class during static initialization; the constructor mentions the constant
// so that it does not count as unused.
const bool registrata = (RegisterWindowClass(&TFArticoli::Classe), true);

// LISTINO, RS and IVATO are three views of one price: net, percentage and VAT-inclusive. Leggi
// takes LISTINO back into the record and leaves the other two, so a value typed in them has to
// reach LISTINO first.
zel::db::FieldDefs CampiListini() {
    return {{"ID_LISTINO", zel::db::FieldType::Integer},
            {"NOME", zel::db::FieldType::String, 20},
            {"LISTINO", zel::db::FieldType::Numeric, 0, 4},
            {"RS", zel::db::FieldType::Numeric, 0, 4},
            {"IVATO", zel::db::FieldType::Numeric, 0, 4}};
}

zel::db::FieldDefs CampiVarianti() {
    return {{"CODA", zel::db::FieldType::String, 30}, {"CODN", zel::db::FieldType::String, 30},
            {"ACQ", zel::db::FieldType::Numeric, 0, 4}, {"ID_M", zel::db::FieldType::Integer},
            {"TAGLIA", zel::db::FieldType::String, 30}, {"COLORE", zel::db::FieldType::String, 30},
            {"ALTRO", zel::db::FieldType::String, 30}, {"GIACENZA", zel::db::FieldType::Numeric, 0, 4}};
}

zel::db::FieldDefs CampiFiglio() {
    return {{"ID_AAA", zel::db::FieldType::Integer},         {"ACQ", zel::db::FieldType::Numeric, 0, 4},
            {"CODA", zel::db::FieldType::String, 30},        {"CODN", zel::db::FieldType::String, 30},
            {"GIACENZA", zel::db::FieldType::Numeric, 0, 4}, {"ORD_CLI", zel::db::FieldType::Numeric, 0, 4},
            {"ORD_FOR", zel::db::FieldType::Numeric, 0, 4},  {"ID_M", zel::db::FieldType::Integer}};
}

// ID_LAAA is 0 in a row the card appends itself, for a child that has no price rows yet.
zel::db::FieldDefs CampiListiniFiglio() {
    return {{"ID_LAAA", zel::db::FieldType::Integer}, {"NOME", zel::db::FieldType::String, 40},
            {"LISTINO", zel::db::FieldType::Numeric, 0, 4}, {"ListinoIvato", zel::db::FieldType::Numeric, 0, 4},
            {"RS", zel::db::FieldType::Numeric, 0, 4}};
}

zel::db::FieldDefs CampiLotti() {
    return {{"LOTTO", zel::db::FieldType::String, 30}, {"DATA", zel::db::FieldType::String, 10},
            {"NSERIE", zel::db::FieldType::String, 30}, {"ALTRO", zel::db::FieldType::String, 30},
            {"Q", zel::db::FieldType::Numeric, 0, 4}};
}

zel::db::FieldDefs CampiGiacenze() {
    return {{"ID_GIA", zel::db::FieldType::Integer}, {"ID_M", zel::db::FieldType::Integer},
            {"UBICAZ", zel::db::FieldType::String, 10}, {"GIACENZA", zel::db::FieldType::Numeric, 0, 4}};
}
}  // namespace

const TWindowClass& TFArticoli::Classe() {
    using T = TFArticoli;
    // One description serves every instance and is built on the first call. Each string has to
    // match the layout; the compiler checks only the member beside it.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFArticoli", zel::forms::U_FArticoli, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("PuoChiudere", &T::PuoChiudere).On("PrimoClick", &T::PrimoClick).On("PrecClick", &T::PrecClick)
            .On("SuccClick", &T::SuccClick).On("UltimoClick", &T::UltimoClick).On("NuovoClick", &T::NuovoClick)
            .On("SalvaClick", &T::SalvaClick).On("GeneratoreSerialeClick", &T::GeneratoreSerialeClick)
            .On("GeneraVariantiClick", &T::GeneraVariantiClick).On("GestioneVariantiClick", &T::GestioneVariantiClick).On("CancellaClick", &T::CancellaClick)
            .On("GiacenzaClick", &T::GiacenzaClick).On("CassettoClick", &T::CassettoClick).On("ProvvigioniClick", &T::ProvvigioniClick).On("TabellaClick", &T::TabellaClick).On("ValoriClick", &T::ValoriClick).On("UtilityClick", &T::UtilityClick).On("EanClick", &T::EanClick).On("CODAExit", &T::CODAExit)
            .On("CODNExit", &T::CODNExit).On("ACQExit", &T::ACQExit).On("RicaricoChange", &T::RicaricoChange).On("UfficialeExit", &T::UfficialeExit)
            .On("CategoriaChange", &T::CategoriaChange).On("Categoria1Change", &T::Categoria1Change).On("LinguaChange", &T::LinguaChange)
            .On("EstesaFormatoClick", &T::EstesaFormatoClick).On("AggiungiVarianteClick", &T::AggiungiVarianteClick)
            .On("AggiungiCampiClick", &T::AggiungiCampiClick)
            .On("EliminaVarianteClick", &T::EliminaVarianteClick)
            .On("GiacenzaVarianteClick", &T::GiacenzaVarianteClick).On("NSERIEChange", &T::NSERIEChange)
            .On("CopiaArticoloClick", &T::CopiaArticoloClick).On("IncollaArticoloClick", &T::IncollaArticoloClick)
            .On("ImbutoClick", &T::ImbutoClick)
            .On("SlotImmagineChange", &T::SlotImmagineChange).On("ApriImmagineClick", &T::ApriImmagineClick)
            .On("CancellaImmagineClick", &T::CancellaImmagineClick)
            .On("CopiaImmagineClick", &T::CopiaImmagineClick).On("IncollaImmagineClick", &T::IncollaImmagineClick)
            .On("butORD_FORClick", &T::butORD_FORClick).On("butAcqFornitoriClick", &T::butAcqFornitoriClick).On("LabCODNClick", &T::LabCODNClick).On("LabDESClick", &T::LabDESClick).On("imgTESTClick", &T::imgTESTClick).On("EanFiglioClick", &T::EanFiglioClick).On("butORD_CLIClick", &T::butORD_CLIClick)
            .On("BtnApriLottiClick", &T::BtnApriLottiClick)
            .On("cxBtnCMEDIOClick", &T::cxBtnCMEDIOClick).On("cxBtnFIFOClick", &T::cxBtnFIFOClick)
            .On("cxBtnLIFOClick", &T::cxBtnLIFOClick);
        c.Component("BtnPrimo", &T::BtnPrimo).Component("BtnPrec", &T::BtnPrec).Component("BtnSucc", &T::BtnSucc)
            .Component("BtnUltimo", &T::BtnUltimo).Component("BtnNuovo", &T::BtnNuovo)
            .Component("BtnSalva", &T::BtnSalva).Component("BtnGeneraVarianti", &T::BtnGeneraVarianti)
            .Component("BtnGestioneVarianti", &T::BtnGestioneVarianti).Component("BtnGeneratoreSeriale", &T::BtnGeneratoreSeriale).Component("BtnCancella", &T::BtnCancella)
            .Component("BtnGiacenza", &T::BtnGiacenza).Component("BtnEan", &T::BtnEan).Component("BtnCassetto", &T::BtnCassetto).Component("Provvigioni", &T::Provvigioni).Component("Tabella", &T::Tabella)
            .Component("LabCancellato", &T::LabCancellato).Component("N", &T::N).Component("CODA", &T::CODA)
            .Component("CODN", &T::CODN).Component("DES", &T::DES).Component("ACQ", &T::ACQ)
            .Component("GIACENZA", &T::GIACENZA).Component("ORD_FOR", &T::ORD_FOR).Component("butORD_FOR", &T::butORD_FOR).Component("FOPMagazzino", &T::FOPMagazzino).Component("butAcqFornitori", &T::butAcqFornitori).Component("LabCODN", &T::LabCODN).Component("LabDES", &T::LabDES).Component("imgTEST", &T::imgTEST).Component("BtnEanFiglio", &T::BtnEanFiglio).Component("ORD_CLI", &T::ORD_CLI).Component("RIORD", &T::RIORD).Component("SCORTA", &T::SCORTA).Component("EVAS", &T::EVAS).Component("SOTTSC", &T::SOTTSC).Component("butORD_CLI", &T::butORD_CLI).Component("BtnApriLotti", &T::BtnApriLotti).Component("Categoria", &T::Categoria).Component("Categoria1", &T::Categoria1)
            .Component("RICARICO", &T::RICARICO).Component("DsListini", &T::DsListini)
            .Component("GrigliaListini", &T::GrigliaListini).Component("StatusBar1", &T::StatusBar1)
            .Component("CMEDIO", &T::CMEDIO).Component("FIFO", &T::FIFO).Component("LIFO", &T::LIFO)
            .Component("BtnValori", &T::BtnValori).Component("cxUtility", &T::cxUtility)
            .Component("BtnUtility", &T::BtnUtility).Component("Ufficiale", &T::Ufficiale)
            .Component("Immagine", &T::Immagine).Component("Lingua", &T::Lingua).Component("DesLingua", &T::DesLingua)
            .Component("EstesaHtml", &T::EstesaHtml).Component("Estesa", &T::Estesa)
            .Component("Pagine", &T::Pagine).Component("PagVarianti", &T::PagVarianti)
            .Component("PagMagazzino", &T::PagMagazzino).Component("PagDistinta", &T::PagDistinta)
            .Component("PagAggiuntivi", &T::PagAggiuntivi).Component("DsMatrice", &T::DsMatrice)
            .Component("DsVarianti", &T::DsVarianti).Component("DsLotti", &T::DsLotti)
            .Component("LabFiglio", &T::LabFiglio).Component("DsFigli", &T::DsFigli)
            .Component("DsListiniColori", &T::DsListiniColori).Component("gColoriTable", &T::gColoriTable)
            .Component("gListiniColori", &T::gListiniColori)
            .Component("GrigliaMatrice", &T::GrigliaMatrice).Component("TabellaVarianti", &T::TabellaVarianti)
            .Component("GrigliaLotti", &T::GrigliaLotti).Component("NuovaTaglia", &T::NuovaTaglia)
            .Component("NuovoColore", &T::NuovoColore).Component("NuovoAltro", &T::NuovoAltro)
            .Component("BtnAggiungiVariante", &T::BtnAggiungiVariante)
            .Component("BtnEliminaVariante", &T::BtnEliminaVariante)
            .Component("BtnGiacenzaVariante", &T::BtnGiacenzaVariante).Component("NSERIE", &T::NSERIE)
            .Component("ESEMPIO", &T::ESEMPIO).Component("sbAggiuntivi", &T::sbAggiuntivi)
            .Component("PagImmagini", &T::PagImmagini).Component("SlotImmagine", &T::SlotImmagine)
            .Component("BtnApriImmagine", &T::BtnApriImmagine)
            .Component("BtnCancellaImmagine", &T::BtnCancellaImmagine)
            .Component("BtnCopiaImmagine", &T::BtnCopiaImmagine).Component("BtnIncollaImmagine", &T::BtnIncollaImmagine).Component("LabFormato", &T::LabFormato)
            .Component("Foto", &T::Foto).Component("BtnCopiaArticolo", &T::BtnCopiaArticolo)
            .Component("BtnIncollaArticolo", &T::BtnIncollaArticolo).Component("Imbuto", &T::Imbuto).Component("DsScelte", &T::DsScelte)
            .Component("ID_IVA", &T::ID_IVA).Component("ID_M", &T::ID_M).Component("FOR_PRE", &T::FOR_PRE)
            .Component("FOP", &T::FOP).Component("DsGiacenze", &T::DsGiacenze)
            .Component("GrigliaGiacenze", &T::GrigliaGiacenze).Component("LabGiacenzaFigli", &T::LabGiacenzaFigli)
            .Component("cxBtnCMEDIO", &T::cxBtnCMEDIO).Component("cxBtnFIFO", &T::cxBtnFIFO)
            .Component("cxBtnLIFO", &T::cxBtnLIFO);
        // The first pair fixes the type for the whole braced list, so each loop can hold members
        // of one control type only. That is why edits, labels and check boxes have separate loops;
        // a new field goes into the loop of its type.
        for (auto [nome, campo] : {std::pair{"CHAR1", &T::CHAR1}, {"CHAR2", &T::CHAR2}, {"CHAR3", &T::CHAR3},
                                   {"DATA1", &T::DATA1}, {"DATA2", &T::DATA2}, {"NUMERIC1", &T::NUMERIC1}})
            c.Component(nome, campo);
        for (auto [nome, campo] : {std::pair{"LabCHAR1", &T::LabCHAR1}, {"LabCHAR2", &T::LabCHAR2},
                                   {"LabCHAR3", &T::LabCHAR3}, {"LabDATA1", &T::LabDATA1}, {"LabDATA2", &T::LabDATA2},
                                   {"LabNUMERIC1", &T::LabNUMERIC1}})
            c.Component(nome, campo);
        for (auto [nome, campo] : {std::pair{"LOGIC1", &T::LOGIC1}, {"LOGIC2", &T::LOGIC2},
                                   {"ESCLUDI_EC", &T::ESCLUDI_EC}, {"NOVITA", &T::NOVITA}, {"ESAURITO", &T::ESAURITO}})
            c.Component(nome, campo);
        return c;
    }();
    return c;
}

// editor_ is built from *cartelle_, and both use amb_. Members are initialized in the order the
// class declares them, not in the order written here, so the declarations must stay amb_,
// cartelle_, editor_.
TFArticoli::TFArticoli(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      cartelle_(ConnessioniAnni(amb_)),
      editor_(amb_.Record, GeneratoriMagazzino(amb_, *cartelle_)),
      listini_(CampiListini()),
      scelte_(zel::db::Dataset::CreateInMemory({{"ID_IVA", zel::db::FieldType::Integer},
                                                {"ID_M", zel::db::FieldType::Integer},
                                                {"ID_FOR", zel::db::FieldType::Integer}})),
      tabellaVarianti_(CampiVarianti()),
      lotti_(CampiLotti()),
      giacenze_(CampiGiacenze()),
      figlio_(CampiFiglio()),
      listiniFiglio_(CampiListiniFiglio()) {
    (void)registrata;
    // Binds the component pointers; the rest of the constructor depends on it.
    LoadForm(*this, Classe());
    DsListini->SetDataSet(&listini_);
    DsMatrice->SetDataSet(&matrice_);
    DsVarianti->SetDataSet(&tabellaVarianti_);
    DsLotti->SetDataSet(&lotti_);
    DsGiacenze->SetDataSet(&giacenze_);
    OnDropFiles = [this](TObject*, const std::vector<std::string>& files) { FileTrascinati(files); };
    // The quantity column is read-only in the grid, so a new stock row gets its zero here.
    giacenze_.OnNewRecord = [](zel::db::Dataset& d) { d.FieldByName("GIACENZA").SetValue(zel::Currency{}); };
    giacenze_.BeforePost = [this](zel::db::Dataset&) { GIACENZABeforePost(); };
    giacenze_.AfterPost = [this](zel::db::Dataset&) { GIACENZAAfterPost(); };
    // The batches are read only while their page is shown.
    PagMagazzino->OnShow = [this](TObject*) { MostraLotti(); };
    PagMagazzino->OnHide = [this](TObject*) { lotti_.EmptyDataSet(); };
    // The row stays in insert state: the lists drop down only over a row being edited.
    scelte_.Append();
    DsScelte->SetDataSet(&scelte_);
    // A supplier picked by the user is shown at once. While MostraRecord fills the fields the
    // handler stays quiet, and MostraRecord calls MostraFornitore itself afterwards.
    scelte_.FieldByName("ID_FOR").SetOnChange([this](zel::db::Field f) {
        if (!mostraScelte_) MostraFornitore(f.IsNull() ? 0 : f.AsInteger());
    });
    // A VAT code picked: the price rows' VAT-inclusive prices follow, the net ones stay.
    scelte_.FieldByName("ID_IVA").SetOnChange([this](zel::db::Field) {
        if (!mostraScelte_) MostraListini();
    });
    // Without the shared form the three lookups simply get no repository item, and the card still
    // opens. The grid columns below repeat the same test.
    if (TFComuniForm* c = FComuni()) {
        ID_IVA->SetRepositoryItem(c->Lookup("LkIvaArticoli"));
        ID_M->SetRepositoryItem(c->Lookup("LkMagazzino"));
        FOR_PRE->SetRepositoryItem(c->Item("cxPopFORN"));
    }
    // Sizes, colours, other attributes and serial definitions are read once, when the card is
    // created. Leggi turns the choice in NSERIE back into an id through seriali_, so that vector
    // and the box must keep the same order.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        taglie_ = Taglie(tr);
        colori_ = Colori(tr);
        altri_ = AltriAttributi(tr);
        seriali_ = DefinizioniSeriali(tr);
    });
    Riempi(NuovaTaglia, taglie_);
    Riempi(NuovoColore, colori_);
    Riempi(NuovoAltro, altri_);
    Riempi(NSERIE, seriali_);
    SlotImmagine->SetItemIndex(0);
    TabellaVarianti->AddColumn("CODA", "Cod. alfa", 90);
    TabellaVarianti->AddColumn("CODN", "Cod. num", 100);
    TabellaVarianti->AddColumn("ACQ", "P.zzo Acq.", 70);
    TColumn& magazzino = TabellaVarianti->AddColumn("ID_M", "Magazzino", 90);
    if (TFComuniForm* c = FComuni()) magazzino.RepositoryItem = c->Lookup("LkMagazzino");
    // Turning one side into std::string makes these comparisons look at the text; two plain
    // character pointers would be compared by address.
    for (const char* c : {"TAGLIA", "COLORE", "ALTRO", "GIACENZA"}) {
        TColumn& col = TabellaVarianti->AddColumn(c, c == std::string("TAGLIA")    ? "Taglia"
                                                      : c == std::string("COLORE") ? "Colore"
                                                      : c == std::string("ALTRO")  ? "Altro"
                                                                                   : "Giacenza",
                                                  60);
        col.ReadOnly = true;
    }
    GrigliaLotti->AddColumn("LOTTO", "Lotto", 90);
    GrigliaLotti->AddColumn("DATA", "Data", 70);
    GrigliaLotti->AddColumn("NSERIE", "N°  Serie", 80);
    GrigliaLotti->AddColumn("ALTRO", "Altro", 60);
    GrigliaLotti->AddColumn("Q", "Giacenza", 60);
    {
        TColumn& magazzino = GrigliaGiacenze->AddColumn("ID_M", "Magazzino", 150);
        if (TFComuniForm* c = FComuni()) magazzino.RepositoryItem = c->Lookup("LkMagazzino");
        GrigliaGiacenze->AddColumn("UBICAZ", "Ubicazione", 100);
        TColumn& q = GrigliaGiacenze->AddColumn("GIACENZA", "Giacenza", 90);
        q.ReadOnly = true;  // kept by the stock engine
        q.Summary = skSum;
        GrigliaGiacenze->SetFooterVisible(true);
    }
    EtichetteAggiuntive();
    // A double click opens the text as a web address or a document (allow-listed opener).
    for (TEdit* e : {CHAR1, CHAR2, CHAR3}) {
        // The box is captured by value, so each handler keeps its own one after the loop variable
        // is gone.
        e->OnDblClick = [this, e](TObject*) {
            TShell s;
            s.Messaggio = [this](const std::string&, const std::string& t) {
                if (amb_.Record.Avviso) amb_.Record.Avviso(t);
            };
            ApriUrl(zel::Trim(e->Text()), s);
        };
    }
    // Works on the AAA_AGG table, keyed by ID_AAA_AGG and linked to the item by ID_AAA. It is
    // shown by MostraRecord and stored by SalvaClick inside the item's transaction.
    aggiuntivi_ = std::make_unique<TAggiuntiviScheda>(this, sbAggiuntivi, amb_.Record.Connessione(), "AAA_AGG",
                                                      "ID_AAA_AGG", "ID_AAA");
    cxUtility->SetItemIndex(0);
    distinta_ = std::make_unique<TDistBase>(*this, amb_);
    // The position in the box is the position in lingue_, which MostraLingua uses to find the
    // language id.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { lingue_ = Lingue(tr); });
    for (const TLingua& l : lingue_) Lingua->Items().Add(l.LINGUA);
    GrigliaListini->AddColumn("NOME", "Listino", 200).ReadOnly = true;
    // Prices at the company's amount decimals, the percentage at two, as the user reads them.
    GrigliaListini->AddColumn("LISTINO", "Prezzo", 120).DisplayFormat = MascheraDecimali(amb_.Decimali);
    GrigliaListini->AddColumn("RS", "Ricarico", 120).DisplayFormat = MascheraDecimali(2);
    GrigliaListini->AddColumn("IVATO", "Prezzo ivato", 120).DisplayFormat = MascheraDecimali(amb_.Decimali);
    // Each price row's price, markup or discount and VAT-inclusive price are typed in the grid.
    for (const auto& [campo, valore] : {std::pair{"LISTINO", TValorePrezzo::Prezzo},
                                        std::pair{"IVATO", TValorePrezzo::PrezzoIvato},
                                        std::pair{"RS", TValorePrezzo::Percentuale}})
        listini_.FieldByName(campo).SetOnChange([this, valore](zel::db::Field f) { PrezzoDigitato(valore, f); });
    listini_.AfterPost = [this](zel::db::Dataset&) { ListiniAfterPost(); };
    // The child under the matrix: its row and its price rows, each post written at once.
    DsFigli->SetDataSet(&figlio_);
    DsListiniColori->SetDataSet(&listiniFiglio_);
    {
        // Bound to the child's key but showing "X" in place of the number: the column acts as the
        // row's delete button.
        TColumn& x = gColoriTable->AddColumn("ID_AAA", "X", 20);
        x.ReadOnly = true;
        x.OnGetText = [](const zel::db::Field&) { return std::string("X"); };
        gColoriTable->AddColumn("ACQ", "P.zzo Acq.", 70);
        gColoriTable->AddColumn("CODA", "Cod. Alfanumerico", 100);
        gColoriTable->AddColumn("CODN", "Cod. numerico", 100);
        gColoriTable->AddColumn("GIACENZA", "Giacenza", 60).ReadOnly = true;
        gColoriTable->AddColumn("ORD_CLI", "Ordine da cliente", 60).ReadOnly = true;
        gColoriTable->AddColumn("ORD_FOR", "Ordine a fornitore", 60).ReadOnly = true;
        TColumn& m = gColoriTable->AddColumn("ID_M", "Magazzino", 90);
        if (TFComuniForm* c = FComuni()) m.RepositoryItem = c->Lookup("LkMagazzino");
        // The delete column is recognized by its title and the stock column by its field. A title
        // or field changed above has to be changed here too, or the click does nothing.
        gColoriTable->OnCellClick = [this](TColumn& col) {
            if (col.Title == "X") CancellaFiglioClick();
            else if (col.FieldName == "GIACENZA") GiacenzaFiglioClick();
        };
        gListiniColori->AddColumn("NOME", "Listino", 110).ReadOnly = true;
        gListiniColori->AddColumn("LISTINO", "Prezzo Iva esclusa", 85);
        gListiniColori->AddColumn("ListinoIvato", "Prezzo iva inclusa", 85).ReadOnly = true;
        gListiniColori->AddColumn("RS", "Ricarico", 70).ReadOnly = true;
    }
    // EAbort raised in a Before event stops the operation before it touches the row.
    for (zel::db::Dataset* d : {&figlio_, &listiniFiglio_}) {
        // Children come from the generator and the plain table; price rows with the child.
        d->BeforeDelete = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    }
    figlio_.BeforeInsert = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    // Only the first price row of a child without any is appended, by the window itself.
    listiniFiglio_.BeforeInsert = [this](zel::db::Dataset&) {
        // A positive ID_LISTINO in prezzoNuovo_ is what lets an append through. OnNewRecord takes
        // the list's name from the same structure, and cancelling the row clears it, so the grid
        // cannot append again on its own.
        if (prezzoNuovo_.ID_LISTINO <= 0) throw zel::SysUtils::EAbort();
    };
    listiniFiglio_.OnNewRecord = [this](zel::db::Dataset& d) {
        d.FieldByName("ID_LAAA").SetValue(0);
        d.FieldByName("NOME").SetValue(prezzoNuovo_.NOME);
    };
    listiniFiglio_.AfterCancel = [this](zel::db::Dataset&) { prezzoNuovo_ = {}; };
    gListiniColori->OnEnter = [this](TObject*) { ListiniColoriEnter(); };
    // A child stays open only while its page is shown.
    if (PagVarianti) PagVarianti->OnHide = [this](TObject*) { ChiudiFiglio(); };
    figlio_.BeforePost = [this](zel::db::Dataset&) { FIGLIBeforePost(); };
    listiniFiglio_.BeforePost = [this](zel::db::Dataset&) { ListiniColoriBeforePost(); };
    // A click can change the column within one row, while a move to another row arrives through
    // the data source; both have to update the open child.
    GrigliaMatrice->OnCellClick = [this](TColumn&) { SetID_FIGLIO(); };
    DsMatrice->OnDataChange = [this](TObject*) { SetID_FIGLIO(); };
}

// The handlers capture this. They are cleared before windows are closed and data sources detached,
// so that nothing set off by the teardown calls into a card that is being destroyed.
TFArticoli::~TFArticoli() {
    for (const char* campo : {"LISTINO", "IVATO", "RS"}) listini_.FieldByName(campo).SetOnChange(nullptr);
    listini_.AfterPost = nullptr;
    if (PagMagazzino) PagMagazzino->OnShow = PagMagazzino->OnHide = nullptr;
    if (PagVarianti) PagVarianti->OnHide = nullptr;
    if (gListiniColori) gListiniColori->OnEnter = nullptr;
    listiniFiglio_.OnNewRecord = listiniFiglio_.AfterCancel = nullptr;
    for (zel::db::Dataset* d : {&figlio_, &listiniFiglio_}) d->BeforeInsert = d->BeforeDelete = d->BeforePost = nullptr;
    if (DsMatrice) DsMatrice->OnDataChange = nullptr;
    ChiudiFinestreScheda();
    // The row sets are members and are destroyed before the base class part, so no data source may
    // still point to them.
    for (TDataSource* d : {DsListini, DsMatrice, DsVarianti, DsLotti, DsScelte, DsGiacenze, DsFigli, DsListiniColori})
        if (d) d->SetDataSet(nullptr);
    // These two are looked up by name, and one that is not found is skipped.
    for (const char* nome : {"DsDistinta", "DsSceltaDistinta"})
        if (auto* d = Find<TDataSource>(nome)) d->SetDataSet(nullptr);
}

// Each time the card is shown it applies the workstation's settings and goes to the item with the
// highest number.
void TFArticoli::FormShow() {
    ModalitaPostazione();
    Mostra(0);
}

void TFArticoli::ModalitaPostazione() {
    const TVariabiliINI* ini = FormMain ? FormMain->VariabiliINI() : nullptr;
    imgTEST->SetVisible(ini && ini->Debug());
    // The picture maintenance is offered to beta workstations only.
    const int i = cxUtility->Items().IndexOf("Utility immagini");
    if (ini && ini->Beta() && i < 0)
        cxUtility->Items().Insert(cxUtility->Items().IndexOf("Importa immagini") + 1, "Utility immagini");
    else if (!(ini && ini->Beta()) && i >= 0)
        cxUtility->Items().Delete(i);
}

// An id of 0 or less asks for the last item not marked deleted. If the query finds none, the id
// stays below 1 and the card opens on a new item.
void TFArticoli::Mostra(int ID_AAA) {
    if (ID_AAA <= 0) {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select First 1 ID_AAA From QAAA Where D = 0 Order By N Desc");
            if (st.Next()) ID_AAA = st.GetInt(0);
        });
    }
    if (ID_AAA > 0)
        editor_.Carica(ID_AAA);
    else
        editor_.Nuovo();
    MostraRecord();
}

// Runs one of the four navigation queries and loads the item it returns. Without a result the card
// stays as it is, so "next" on the last item does nothing.
void TFArticoli::Vai(const char* sql) {
    int id = 0;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        // The first and last queries have no :N parameter; the other two are relative to the
        // number of the item shown.
        if (st.HasParam("N")) st.Set("N", editor_.Articolo().N());
        if (st.Next()) id = st.GetInt(0);
    });
    if (id > 0) {
        editor_.Carica(id);
        MostraRecord();
    }
}

void TFArticoli::PrimoClick() { Vai("Select First 1 ID_AAA From QAAA Where D = 0 Order By N"); }
// The comparison is strict and the order runs towards the neighbour: with items 8, 9, 12 and 15
// and the card on 12, this gives 9 and the next query 15. Gaps in the numbering do not matter.
void TFArticoli::PrecClick() { Vai("Select First 1 ID_AAA From QAAA Where D = 0 And N < :N Order By N Desc"); }
void TFArticoli::SuccClick() { Vai("Select First 1 ID_AAA From QAAA Where D = 0 And N > :N Order By N"); }
void TFArticoli::UltimoClick() { Vai("Select First 1 ID_AAA From QAAA Where D = 0 Order By N Desc"); }

void TFArticoli::NuovoClick() {
    editor_.Nuovo();
    MostraRecord();
    StatusBar1->SetSimpleText("Nuovo articolo");
}

// Copies the screen into the record and returns false when the save must not go on. The two number
// boxes are parsed before the first setter, so a bad amount stops before the fields below are
// copied. LeggiScorte comes after the setters: when it refuses, those fields are already in the
// record.
bool TFArticoli::Leggi() {
    // A price still being typed in its row is part of what is saved.
    if (listini_.State() == zel::db::DataSetState::Edit) listini_.Post();
    Currency acq;
    int numeric1 = 0;
    if (!ImportoDaCasella(*ACQ, acq) || !InteroDaCasella(*NUMERIC1, numeric1)) return false;
    rAAA& a = editor_.Articolo();
    a.SetDES(DES->Text());
    a.SetCODA(CODA->Text());
    a.SetCODN(CODN->Text());
    // Index 1 is discount mode; anything else, including no selection, is stored as 0, the markup
    // mode.
    a.SetRICARICO(static_cast<std::int16_t>(RICARICO->ItemIndex() == 1 ? 1 : 0));
    a.SetACQ(acq.ToDouble());
    // Grid rows and price rows are matched by position, and the loop ends with the shorter of the
    // two. listini_ must therefore keep the order of the record's rows.
    std::vector<rLISTINI_AAA> righe = a.LISTINI();
    listini_.First();
    for (std::size_t i = 0; i < righe.size() && !listini_.Eof(); ++i, listini_.Next())
        righe[i].SetLISTINO(listini_.FieldByName("LISTINO").AsCurrency().ToDouble());
    a.SetLISTINI(std::move(righe));
    a.SetID_NSERIE(Scelta(NSERIE, seriali_));
    // An empty lookup is stored as 0, which means no choice; MostraRecord does the reverse and
    // shows 0 as null.
    auto chiave = [this](const char* campo) {
        const zel::db::Field f = scelte_.FieldByName(campo);
        return f.IsNull() ? 0 : f.AsInteger();
    };
    a.SetID_IVA(chiave("ID_IVA"));
    a.SetID_M(chiave("ID_M"));
    a.SetFOR_PRE(chiave("ID_FOR"));
    a.SetCHAR1(CHAR1->Text());
    a.SetCHAR2(CHAR2->Text());
    a.SetCHAR3(CHAR3->Text());
    // An empty box clears the date and a valid text replaces it. A text that is no date gives a
    // warning and keeps the earlier date, and the save goes on.
    auto data = [this](const std::string& t, const TDataNull& prima) -> TDataNull {
        zel::TDateTime d;
        if (zel::Trim(t).empty()) return std::nullopt;
        if (zel::TryStrToDate(zel::Trim(t), d)) return d;
        if (amb_.Record.Avviso) amb_.Record.Avviso("Data non valida: " + t);
        return prima;
    };
    a.SetDATA1(data(DATA1->Text(), a.DATA1()));
    a.SetDATA2(data(DATA2->Text(), a.DATA2()));
    a.SetNUMERIC1(numeric1);
    a.SetLOGIC1(static_cast<std::int16_t>(LOGIC1->Checked() ? 1 : 0));
    a.SetLOGIC2(static_cast<std::int16_t>(LOGIC2->Checked() ? 1 : 0));
    a.SetESCLUDI_EC(static_cast<std::int16_t>(ESCLUDI_EC->Checked() ? 1 : 0));
    a.SetNOVITA(static_cast<std::int16_t>(NOVITA->Checked() ? 1 : 0));
    a.SetESAURITO(static_cast<std::int16_t>(ESAURITO->Checked() ? 1 : 0));
    if (!LeggiScorte()) return false;
    LeggiVarianti();
    return true;
}

// Stores the card. The reload at the end matters: it replaces the typed values with the stored
// ones, and MostraRecord clears prezziDigitati_, so the card no longer counts as changed.
void TFArticoli::SalvaClick() {
    if (!Leggi()) return;
    // Kept in a variable because the steps after Salva still need to know whether the item was new
    // before it.
    const bool nuovo = editor_.IsNuovo();
    if (nuovo && zel::Trim(editor_.Articolo().DES()).empty()) {
        // A new item without description is dropped, as the editor always did.
        Mostra(0);
        return;
    }
    // A parent's new category may go to its variants too, in the same save.
    bool categoriaAiFigli = false;
    const rAAA& a = editor_.Articolo();
    if (!nuovo && a.ID_CAT() > 0) {
        int prima = 0;
        bool figli = false;
        // The stored category is read again to compare it with the chosen one. With 4 stored and 9
        // chosen the question appears if the item has children; with 4 and 4 it does not. Without
        // a question callback the children follow the parent.
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select Coalesce(ID_CAT, 0) From AAA Where ID_AAA = :A");
            st.Set("A", a.ID_AAA());
            if (st.Next()) prima = st.GetInt(0);
            figli = TestPadre(tr, a.ID_AAA());
        });
        categoriaAiFigli = figli && prima != a.ID_CAT() &&
                           (!amb_.Chiedi || amb_.Chiedi("Modificare la categoria anche negli articoli figli?"));
    }
    // The callback receives the item's id and its transaction, so the additional fields and the
    // children's category are written inside the item's own transaction.
    const int id = editor_.Salva([&](zel::db::Transaction& tr, int ID_AAA) {
        aggiuntivi_->Salva(tr, ID_AAA);
        if (categoriaAiFigli)
            AAA_Sync_ID_CAT(tr, ID_AAA, editor_.Articolo().ID_CAT());
    });
    // Without an id nothing was stored: no request goes to the shop and the card is not reloaded.
    if (id <= 0) return;
    // Sent after Salva has returned, because the request carries just an id and the row has to be
    // stored by then.
    EShopAggiornaArticolo(id);
    if (!nuovo) SalvaLingua();
    if (nuovo && amb_.CopiaNuovoArticolo) amb_.CopiaNuovoArticolo(id);
    editor_.Carica(id);
    MostraRecord();
    StatusBar1->SetSimpleText("Articolo salvato");
}

void TFArticoli::CancellaClick() {
    if (editor_.IsNuovo() || editor_.Articolo().ID_AAA() <= 0) return;
    if (amb_.Chiedi && !amb_.Chiedi("Cancellare l'articolo: " + editor_.Articolo().DES() + " ?")) return;
    // Taken before the deletion, as the starting point of the search for a neighbour.
    const int n = editor_.Articolo().N();
    editor_.Cancella();
    EShopCancellaArticolo(editor_.Articolo().ID_AAA());
    // On to the neighbouring item: the one before, else the one after.
    int vicino = 0;
    // The return leaves the whole lambda at the first hit, so the second query runs only when no
    // lower number exists. Among 9, 10 and 12, deleting 10 leads to 9 and deleting 9 leads to 10.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        for (const char* sql : {"Select First 1 ID_AAA From QAAA Where D = 0 And N < :N Order By N Desc",
                                "Select First 1 ID_AAA From QAAA Where D = 0 And N > :N Order By N"}) {
            zel::db::Statement st(tr, sql);
            st.Set("N", n);
            if (st.Next()) {
                vicino = st.GetInt(0);
                return;
            }
        }
    });
    if (vicino > 0) {
        editor_.Carica(vicino);
        MostraRecord();
    } else {
        MostraRecord();  // the last item: it stays shown, marked deleted
    }
}

void TFArticoli::GiacenzaClick() {
    if (editor_.Articolo().ID_AAA() <= 0 || editor_.IsNuovo()) return;
    // The cast gives null both when no window was created and when it has another type, so one
    // test covers the two cases.
    auto* f = dynamic_cast<TFRiepilogoGiacenza*>(CreaFinestraUnaVolta("TFRiepilogoGiacenza"));
    if (!f) return;
    f->Carica(editor_.Articolo().ID_AAA());
    f->Show();
}

void TFArticoli::CassettoClick() {
    TForm* f = CreaFinestraUnaVolta("TFCassettoArticoli");
    if (!f) return;
    // The four buttons that open a window tied to the card install the same OnHide action, so it
    // is enough that the first one used sets it; a handler already there is kept.
    if (!OnHide) OnHide = [](TObject*) { ChiudiFinestreScheda(); };
    f->Show();
}

// Called with no card instance, from the OnHide handlers, so it finds the windows by class name
// and skips those not open. A further window tied to the card has to be added to this list, or it
// stays open when the card is hidden.
void TFArticoli::ChiudiFinestreScheda() {
    for (const char* nome : {"TFAggiornaListini", "TFGrigliaArticoli", "TFImportaArticoli", "TFCassettoArticoli"})
        if (TForm* f = IstanzaFinestra(nome)) f->Close();
}

void TFArticoli::ProvvigioniClick() {
    TForm* f = CreaFinestraUnaVolta("TFAggiornaListini");
    if (!f) return;
    // The update belongs to the card: it goes when the card is closed.
    if (!OnHide) OnHide = [](TObject*) { ChiudiFinestreScheda(); };
    f->Show();
}

void TFArticoli::TabellaClick() {
    TForm* f = CreaFinestraUnaVolta("TFGrigliaArticoli");
    if (!f) return;
    if (!OnHide) OnHide = [](TObject*) { ChiudiFinestreScheda(); };
    f->Show();
}

// Decides whether leaving the card needs care. A new item counts once it has a description. A
// stored one counts when the description or one of the two codes differs from the record, or when
// prezziDigitati_ is set.
bool TFArticoli::InModifica() {
    const rAAA& a = editor_.Articolo();
    if (editor_.IsNuovo()) return !zel::Trim(DES->Text()).empty();
    return DES->Text() != a.DES() || CODA->Text() != a.CODA() || CODN->Text() != a.CODN() || prezziDigitati_;
}

// A new item with its description, or an item with changes, is not lost to a close.
void TFArticoli::PuoChiudere(bool& CanClose) { CanClose = FormChiudibile(InModifica() ? stEdit : stBrowse); }

// Lets another window move the card to an item. InModifica is asked a second time as the test of
// the save: after a good one MostraRecord has aligned boxes and record, so it answers false and
// the move goes ahead.
bool TFArticoli::MostraDaTabella(int ID_AAA) {
    if (InModifica()) {
        SalvaClick();
        // A refused save keeps the edit on the card.
        if (InModifica()) return false;
    }
    Mostra(ID_AAA);
    return true;
}

// The three costs are worked out on request and only for a stored item. They show two decimals
// with a comma, so 12.5 appears as 12,50.
void TFArticoli::ValoriClick() {
    const int id = editor_.Articolo().ID_AAA();
    if (id <= 0 || editor_.IsNuovo()) return;
    TFunzioniMagazzino f(amb_.Record);
    CMEDIO->SetText(f.CostoMedio(id).ToFixed(2, ','));
    FIFO->SetText(f.FIFO(id).ToFixed(2, ','));
    LIFO->SetText(f.LIFO(id).ToFixed(2, ','));
}

void TFArticoli::UtilityClick() {
    const int i = cxUtility->ItemIndex();
    if (i < 0 || i >= cxUtility->Items().Count()) return;
    // By the entry's text: the list's order is the users', not a code.
    const std::string voce = cxUtility->Items()[i];
    if (voce == "Controllo Magazzino") {
        if (TForm* f = CreaFinestraUnaVolta("TFControlloMagazino")) f->Show();
    } else if (voce == "Rimanenze iniziali") {
        if (TForm* f = CreaFinestraUnaVolta("TFRimanenzeIniziali")) f->Show();
    } else if (voce == "Lista articoli con distinta") {
        if (TForm* f = CreaFinestraUnaVolta("TFArticoliDistintaBase")) f->Show();
    } else if (voce == "Manutenzione Lotti, N°serie") {
        // One instance: an open window is only shown again.
        if (TForm* f = CreaFinestraUnaVolta("TFGestioneLotti")) f->Show();
    } else if (voce == "Lista articoli con varianti") {
        if (TForm* f = CreaFinestraUnaVolta("TFArticoliVarianti")) f->Show();
    } else if (voce == "Utility Articoli") {
        if (TForm* f = CreaFinestraUnaVolta("TFUtilityArticoli")) f->Show();
    } else if (voce == "Importa immagini") {
        if (TForm* f = CreaFinestraUnaVolta("TFImportaImmagini")) f->Show();
    } else if (voce == "Utility immagini") {
        if (TForm* f = CreaFinestraUnaVolta("TFArticoliImmagini")) f->Show();
    } else if (voce == "Ricerca per ubicazione") {
        if (TForm* f = CreaFinestraUnaVolta("TFUbicazRicerca")) f->Show();
    } else if (voce == "Ricrea filtro categorie") {
        // This entry does its work at once, in one transaction, instead of opening a window. The
        // message comes after it, so an exception leaves it unsaid.
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            RicostruisciFiltroCategorie(tr, amb_.Record.Avviso);
        });
        if (amb_.Record.Messaggio) amb_.Record.Messaggio("Fatto!");
    } else if (voce == "Controllo articoli anni precedenti") {
        if (TForm* f = CreaFinestraUnaVolta("TFArticoliAnnoPrecedente")) f->Show();
    }
}

void TFArticoli::EanFiglioClick() {
    // Needs an open child with its row loaded, since the code is written into that row.
    if (FID_FIGLIO <= 0 || figlio_.IsEmpty()) return;
    std::string prefisso;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { prefisso = TDefaultArticoli(tr).PREFISSO_EAN(); });
    auto chiedi = [this](const std::string&, const std::string& testo) { return !amb_.Chiedi || amb_.Chiedi(testo); };
    // The barcode kind of the item on screen; the automatic base of the child itself,
    // so that no two variants share a code.
    const std::string codice =
        CodiceDaPulsante(figlio_.FieldByName("CODN").AsString(), editor_.Articolo().TCOD(), prefisso, FID_FIGLIO, chiedi);
    // The new code goes through an ordinary edit and post, so FIGLIBeforePost handles it like a
    // code typed in the grid.
    figlio_.Edit();
    figlio_.FieldByName("CODN").SetValue(codice);
    figlio_.Post();
}

void TFArticoli::EanClick() {
    const rAAA& a = editor_.Articolo();
    std::string prefisso;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { prefisso = TDefaultArticoli(tr).PREFISSO_EAN(); });
    auto chiedi = [this](const std::string&, const std::string& testo) { return !amb_.Chiedi || amb_.Chiedi(testo); };
    // Puts the code in the box and then runs the exit handler, so a generated code takes the same
    // path into the record as a typed one.
    CODN->SetText(CodiceDaPulsante(CODN->Text(), a.TCOD(), prefisso, a.ID_AAA(), chiedi));
    CODNExit();
}

void TFArticoli::CODAExit() {
    // The typed text is compared in upper case, so "ab1" over a stored "AB1" is no change and
    // CambioCODA is not called.
    if (zel::UpperCase(CODA->Text()) == editor_.Articolo().CODA()) return;
    if (auto avviso = editor_.CambioCODA(CODA->Text()); avviso && amb_.Record.Avviso) amb_.Record.Avviso(*avviso);
}

void TFArticoli::CODNExit() {
    if (CODN->Text() == editor_.Articolo().CODN()) return;
    auto avviso = editor_.CambioCODN(CODN->Text());
    // The box is filled again from the record because the editor decides which code is kept, and
    // that may not be the one typed.
    CODN->SetText(editor_.Articolo().CODN());
    if (avviso && amb_.Record.Avviso) amb_.Record.Avviso(*avviso);
}

// Carries a new purchase price into the record and, when wanted, into the price rows. An empty or
// unreadable box changes nothing, and an amount equal to the stored one ends here without a
// question.
void TFArticoli::ACQExit() {
    Currency letto;
    if (zel::Trim(ACQ->Text()).empty() || !ImportoDaCasella(*ACQ, letto)) return;
    const std::optional<Currency> nuovo = letto;
    const Currency vecchio = Currency::FromDouble(editor_.Articolo().ACQ());
    if (*nuovo == vecchio) return;
    // A stored item asks first; a "no" takes the new purchase price and leaves the list prices as
    // they are. A new item, or a card without a question callback, goes straight on to the
    // recalculation.
    if (!editor_.IsNuovo() && amb_.Chiedi && !amb_.Chiedi("Cambiare i listini?")) {
        editor_.Articolo().SetACQ(nuovo->ToDouble());
        return;
    }
    // The rows keep their percentage on the new purchase price.
    const TModoPrezzi modo = RICARICO->ItemIndex() == 1 ? TModoPrezzi::Sconto : TModoPrezzi::Ricarico;
    // The rows are copied from the grid with price and percentage as shown, because the
    // recalculation needs the percentage that goes with the old purchase price.
    std::vector<TRigaPrezzo> righe;
    for (listini_.First(); !listini_.Eof(); listini_.Next())
        righe.push_back({listini_.FieldByName("ID_LISTINO").AsInteger(), listini_.FieldByName("LISTINO").AsCurrency(),
                         listini_.FieldByName("RS").AsCurrency()});
    RicalcolaListiniDaAcquisto(righe, modo, *nuovo, righe.empty() ? 0 : righe.front().ID_LISTINO);
    editor_.Articolo().SetACQ(nuovo->ToDouble());
    // The new prices go back by position, grid row i to price row i, and the grid is then drawn
    // again from the record.
    std::vector<rLISTINI_AAA> rec = editor_.Articolo().LISTINI();
    for (std::size_t i = 0; i < rec.size() && i < righe.size(); ++i) rec[i].SetLISTINO(righe[i].LISTINO.ToDouble());
    editor_.Articolo().SetLISTINI(std::move(rec));
    MostraListini();
}

// Changes the mode in the record at once, without waiting for a save, since MostraListini draws
// the rows from the record. No price is written here.
void TFArticoli::RicaricoChange() {
    editor_.Articolo().SetRICARICO(static_cast<std::int16_t>(RICARICO->ItemIndex() == 1 ? 1 : 0));
    MostraListini();
}

// The box position is looked up in categorie_: with 0, 7, 12 in the vector, position 2 gives
// category 12. The blank entry and no selection both give 0.
void TFArticoli::CategoriaChange() {
    const int i = Categoria->ItemIndex();
    editor_.Articolo().SetID_CAT(i > 0 && i < static_cast<int>(categorie_.size()) ? categorie_[i] : 0);
}

// Uses its own vector: categorie1_ holds just the categories flagged CAT1, so the same position
// can mean another category than in the first box.
void TFArticoli::Categoria1Change() {
    const int i = Categoria1->ItemIndex();
    editor_.Articolo().SetID_CAT1(i > 0 && i < static_cast<int>(categorie1_.size()) ? categorie1_[i] : 0);
}

// Loads the item's texts in the chosen language. linguaMostrata_ is -1 when none is chosen, which
// also stops SalvaLingua from writing. A new item starts from empty texts, as it has no stored
// ones yet.
void TFArticoli::MostraLingua() {
    const int i = Lingua->ItemIndex();
    linguaMostrata_ = i >= 0 && i < static_cast<int>(lingue_.size()) ? lingue_[i].ID_LING : -1;
    descrizione_ = {};
    const int id = editor_.Articolo().ID_AAA();
    if (linguaMostrata_ >= 0 && id > 0 && !editor_.IsNuovo())
        Lettura(amb_.Record.Connessione(),
                [&](zel::db::Transaction& tr) { descrizione_ = LeggiDescrizione(tr, id, linguaMostrata_); });
    // The copy as read; SalvaLingua compares against it to see whether anything changed.
    letta_ = descrizione_;
    DesLingua->SetText(descrizione_.DES);
    Estesa->SetText(EstesaHtml->Checked() ? descrizione_.ESTESA_HTML : descrizione_.ESTESA);
}

// Stores the texts of the language on screen. The box holds just one of the two long formats, so d
// starts from descrizione_, which keeps the other one, and receives the box in the format that is
// ticked.
void TFArticoli::SalvaLingua() {
    const int id = editor_.Articolo().ID_AAA();
    if (linguaMostrata_ < 0 || id <= 0 || editor_.IsNuovo()) return;
    TDescrizioneLingua d = descrizione_;
    d.DES = DesLingua->Text();
    (EstesaHtml->Checked() ? d.ESTESA_HTML : d.ESTESA) = Estesa->Text();
    if (d.ID_AAA_DES == 0 && d.DES.empty() && d.ESTESA.empty() && d.ESTESA_HTML.empty()) return;  // nothing typed
    // Texts equal to those read are not written again, so walking through the languages causes no
    // writes.
    if (d.DES == letta_.DES && d.ESTESA == letta_.ESTESA && d.ESTESA_HTML == letta_.ESTESA_HTML) return;
    UnitaDiLavoro(amb_.Record.Connessione(),
                  [&](zel::db::Transaction& tr) { ScriviDescrizione(tr, id, linguaMostrata_, d); });
    descrizione_ = letta_ = d;
}

// The order matters. The box already shows the new language, but linguaMostrata_ still names the
// old one, so the typed text is stored where it belongs before MostraLingua replaces it.
void TFArticoli::LinguaChange() {
    SalvaLingua();
    MostraLingua();
}

// When this runs the box already has its new state, so the typed text goes to the opposite format:
// ticked now means it was written as plain text. The text of the new format is then taken from
// descrizione_.
void TFArticoli::EstesaFormatoClick() {
    if (mostrando_) return;
    // The text typed so far belongs to the format it was typed in.
    (EstesaHtml->Checked() ? descrizione_.ESTESA : descrizione_.ESTESA_HTML) = Estesa->Text();
    editor_.Articolo().SetESTESA_FORMATO(static_cast<std::int16_t>(EstesaHtml->Checked() ? 1 : 0));
    Estesa->SetText(EstesaHtml->Checked() ? descrizione_.ESTESA_HTML : descrizione_.ESTESA);
}

// Draws the whole card from the record in editor_. Callers load or create the record first;
// whatever is still in the boxes is overwritten.
void TFArticoli::MostraRecord() {
    const rAAA& a = editor_.Articolo();
    prezziDigitati_ = false;
    N->SetText(std::to_string(a.N()));
    CODA->SetText(a.CODA());
    CODN->SetText(a.CODN());
    DES->SetText(a.DES());
    ACQ->SetText(Currency::FromDouble(a.ACQ()).ToFixed(amb_.Decimali, ','));
    GIACENZA->SetText(a.GIACENZA().ToFixed(2, ','));
    ORD_FOR->SetText(a.ORD_FOR().ToFixed(2, ','));
    ORD_CLI->SetText(a.ORD_CLI().ToFixed(2, ','));
    RICARICO->SetItemIndex(a.RICARICO() == 1 ? 1 : 0);
    LabCancellato->SetVisible(editor_.Cancellato());
    {
        // Without the flag, setting the lookups would run the handlers meant for the user's
        // choices while the card is half filled. The guard clears it even if a SetValue throws,
        // and the supplier and the prices are drawn further down.
        mostraScelte_ = true;
        zel::ScopeGuard fine([this] { mostraScelte_ = false; });
        auto chiave = [](int v) { return v > 0 ? zel::db::Value(v) : zel::db::Value(); };
        scelte_.FieldByName("ID_IVA").SetValue(chiave(a.ID_IVA()));
        scelte_.FieldByName("ID_M").SetValue(chiave(a.ID_M()));
        scelte_.FieldByName("ID_FOR").SetValue(chiave(a.FOR_PRE()));
    }
    MostraFornitore(a.FOR_PRE());
    Categoria->Items().Clear();
    Categoria->Items().Add("");
    // The box and categorie_ are built again at each display and must grow together, starting with
    // the blank entry.
    categorie_ = {0};
    int scelta = 0;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        for (const TNodoCategoria& c : AlberoCategorie(tr)) {
            // The size before the push is the position the category is about to take: with 0 and 7
            // already in, the next one is at 2. If the item's category is not found, the blank
            // entry stays selected.
            if (c.ID_CAT == a.ID_CAT()) scelta = static_cast<int>(categorie_.size());
            categorie_.push_back(c.ID_CAT);
            Categoria->Items().Add(PercorsoCategoria(tr, c.ID_CAT));
        }
    });
    Categoria->SetItemIndex(scelta);
    Categoria1->Items().Clear();
    Categoria1->Items().Add("");
    categorie1_ = {0};
    int scelta1 = 0;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        for (const TNodoCategoria& c : AlberoCategorie(tr)) {
            // Skipped before anything is added, so categorie1_ and its box stay in step.
            if (!c.CAT1) continue;
            if (c.ID_CAT == a.ID_CAT1()) scelta1 = static_cast<int>(categorie1_.size());
            categorie1_.push_back(c.ID_CAT);
            Categoria1->Items().Add(PercorsoCategoria(tr, c.ID_CAT));
        }
    });
    Categoria1->SetItemIndex(scelta1);
    // The long text box still holds the previous item's text. With no language marked as shown,
    // SalvaLingua returns at once if the selection below triggers it, and cannot store that text
    // under the new item.
    linguaMostrata_ = -1;
    if (Lingua->Items().Count() > 0) Lingua->SetItemIndex(0);
    // Ticking the box from here must not count as a click, or EstesaFormatoClick would move the
    // previous item's text into descrizione_ and set the format in the record.
    mostrando_ = true;
    EstesaHtml->SetChecked(a.ESTESA_FORMATO() == 1);
    mostrando_ = false;
    MostraLingua();
    const std::string foto = a.ID_AAA() > 0 ? CercaImmagineArticolo(CartellaImmagini(amb_), 1, a.ID_AAA()) : std::string();
    Immagine->SetCaption(foto.empty() ? "" : "Immagine: " + foto);
    MostraListini();
    MostraVarianti();
    MostraLotti();
    MostraGiacenze();
    MostraScorte();
    MostraSeriale();
    MostraImmagine();
    CHAR1->SetText(a.CHAR1());
    CHAR2->SetText(a.CHAR2());
    CHAR3->SetText(a.CHAR3());
    DATA1->SetText(a.DATA1() ? zel::DateToStr(*a.DATA1()) : std::string());
    DATA2->SetText(a.DATA2() ? zel::DateToStr(*a.DATA2()) : std::string());
    // Zero is shown as an empty box rather than as a number.
    NUMERIC1->SetText(a.NUMERIC1() != 0 ? std::to_string(a.NUMERIC1()) : std::string());
    LOGIC1->SetChecked(a.LOGIC1() == 1);
    LOGIC2->SetChecked(a.LOGIC2() == 1);
    ESCLUDI_EC->SetChecked(a.ESCLUDI_EC() == 1);
    NOVITA->SetChecked(a.NOVITA() == 1);
    ESAURITO->SetChecked(a.ESAURITO() == 1);
    // A new item has no stored id to read additional fields for, so it passes 0.
    aggiuntivi_->Mostra(editor_.IsNuovo() ? 0 : a.ID_AAA());
    if (distinta_) distinta_->Mostra();
}

void TFArticoli::AggiungiCampiClick() { ApriCampiAggiuntivi("AAA"); }

void TFArticoli::ImbutoClick() {
    TForm* f = CreaFinestraUnaVolta("TFImportaArticoli");
    if (!f) return;
    if (!OnHide) OnHide = [](TObject*) { ChiudiFinestreScheda(); };
    f->Show();
}

// Puts the company's own names on the free fields. Without database settings, or where a name is
// blank, the caption from the layout stays.
void TFArticoli::EtichetteAggiuntive() {
    const TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    if (!v) return;
    auto metti = [](TLabel* l, const std::string& t) {
        if (!zel::Trim(t).empty()) l->SetCaption(t);
    };
    metti(LabCHAR1, v->AAA_CHAR1());
    metti(LabCHAR2, v->AAA_CHAR2());
    metti(LabCHAR3, v->AAA_CHAR3());
    metti(LabDATA1, v->AAA_DATA1());
    metti(LabDATA2, v->AAA_DATA2());
    metti(LabNUMERIC1, v->AAA_NUMERIC());
    if (!zel::Trim(v->AAA_LOGIC1()).empty()) LOGIC1->SetCaption(v->AAA_LOGIC1());
    if (!zel::Trim(v->AAA_LOGIC2()).empty()) LOGIC2->SetCaption(v->AAA_LOGIC2());
}

void TFArticoli::butORD_FORClick() {
    // The summary shows a saved item.
    if (editor_.IsNuovo() || editor_.Articolo().ID_AAA() <= 0) return;
    ApriRiepilogoOrdineFornitore(editor_.Articolo().ID_AAA());
}

void TFArticoli::butAcqFornitoriClick() {
    if (editor_.IsNuovo() || editor_.Articolo().ID_AAA() <= 0) return;
    TForm* f = CreaFinestraUnaVolta("TFAcquistatoDaFornitori");
    // The data is loaded only if the window has the expected type; the window itself is shown in
    // either case.
    if (auto* a = dynamic_cast<TFAcquistatoDaFornitori*>(f)) a->Apri(editor_.Articolo().ID_AAA());
    if (f) f->Show();
}

void TFArticoli::LabCODNClick() {
    // Available on beta workstations; the tests before it cover a program running without a main
    // window or without workstation settings.
    if (!FormMain || !FormMain->VariabiliINI() || !FormMain->VariabiliINI()->Beta()) return;
    if (TForm* f = CreaFinestraUnaVolta("TFRicercaArticoliElabolata")) f->Show();
}

void TFArticoli::LabDESClick() {
    if (!FormMain || !FormMain->VariabiliINI() || !FormMain->VariabiliINI()->Beta()) return;
    if (editor_.IsNuovo() || editor_.Articolo().ID_AAA() <= 0) return;
    // Only to look at the children: no row receives them.
    ApriRicercaVarianti(editor_.Articolo().ID_AAA(), nullptr);
}

void TFArticoli::butORD_CLIClick() {
    if (editor_.IsNuovo() || editor_.Articolo().ID_AAA() <= 0) return;
    ApriRiepilogoOrdineCliente(editor_.Articolo().ID_AAA());
}

}  // namespace zelvora
