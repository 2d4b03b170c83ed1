/*
 * Lets the user choose which items the touch till offers as buttons, how many rows and columns its
 * grid has and how the buttons look. The item list lives in the database: adding, changing or
 * deleting goes there first, then Carica reads everything back into articoli_ and the grid's
 * lista_, which hold the same rows in the same order. Grid size and appearance have no save step,
 * as their change handlers write accepted values to vdb_ and ini_ at once. While the constructor
 * fills the boxes, Apertura keeps those handlers from writing back.
 */
#include "app/pos/windows/U_RegCassaArticoli.h"

#include <cstdio>
#include <filesystem>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/pos/windows/U_RegCassaNew.h"
#include "platform/core/Text.h"

ZEL_FORM(U_RegCassaArticoli)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression registers the window class while the program's static objects are set up,
// and the constructor's mention of the flag counts as its use.
const bool registrata = (RegisterWindowClass(&TFRegCassaArticoli::Classe), true);

// Carica loads rows by position, so this order must match the values it passes: key, order,
// alphabetic code, numeric code, description.
zel::db::FieldDefs CampiLista() {
    using FT = zel::db::FieldType;
    return {{"ID_AAA_CASSA", FT::Integer}, {"ORD", FT::Integer}, {"CODA", FT::String}, {"CODN", FT::String},
            {"DES", FT::String}};
}

// A size typed in `casella`: the program's whole-number rule, never below zero; what
// it cannot read is refused with its warning and nothing is taken for it.
std::optional<int> Numero(TEdit& casella, const std::string& campo) {
    int n = 0;
    if (!InteroDaCasella(casella, n, campo)) return std::nullopt;
    // Zero passes; only a negative number is turned away. The warning quotes the text as typed,
    // and the focus goes back to the box when it can take it.
    if (n < 0) {
        MessaggioAttenzione(ValoreNonValido(campo, casella.Text()));
        if (casella.CanFocus()) casella.SetFocus();
        return std::nullopt;
    }
    return n;
}
}  // namespace

const std::vector<std::pair<std::string, TColor>>& ColoriHtml() {
    static const std::vector<std::pair<std::string, TColor>> c = {
        {"Black", clBlack}, {"Silver", clSilver}, {"Gray", clGray},       {"White", clWhite},
        {"Maroon", clMaroon}, {"Red", clRed},     {"Purple", clPurple},   {"Fuchsia", clFuchsia},
        {"Green", clGreen}, {"Lime", clLime},     {"Olive", clOlive},     {"Yellow", clYellow},
        {"Navy", clNavy},   {"Blue", clBlue},     {"Teal", clTeal},       {"Aqua", clAqua},
    };
    return c;
}

// Only the low 24 bits are printed, so a colour without a name gives a "$" and six digits, the one
// length ColoreDaNome accepts. For example 0x0080FF gives "$0080FF", while the value of clRed
// gives "Red".
std::string NomeColore(TColor c) {
    for (const auto& [n, v] : ColoriHtml())
        if (v == c) return n;
    char b[16];
    std::snprintf(b, sizeof b, "$%06X", static_cast<unsigned>(c) & 0xFFFFFFu);
    return b;
}

// Names are tried before the "$" form, and surrounding blanks are dropped first. A half-typed text
// gives nullopt, which the callers take as "leave the colour as it is".
std::optional<TColor> ColoreDaNome(const std::string& nome) {
    const std::string s = zel::Trim(nome);
    for (const auto& [n, v] : ColoriHtml())
        if (zel::SameText(n, s)) return v;
    if (s.size() == 7 && s[0] == '$') {
        TColor c = 0;
        for (std::size_t i = 1; i < s.size(); ++i) {
            const char h = s[i];
            int d = h >= '0' && h <= '9' ? h - '0' : h >= 'A' && h <= 'F' ? h - 'A' + 10 : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
            if (d < 0) return std::nullopt;
            // Each digit shifts the value by one hexadecimal place: "$0080FF" runs through 0, 0,
            // 8, 128, 2063 and ends at 33023, which is 0x0080FF.
            c = c * 16 + static_cast<TColor>(d);
        }
        return c;
    }
    return std::nullopt;
}

const TWindowClass& TFRegCassaArticoli::Classe() {
    using T = TFRegCassaArticoli;
    // Built once, at the first call. The strings are the names by which the layout refers to the
    // handlers and components, so renaming one here means renaming it there too.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRegCassaArticoli", zel::forms::U_RegCassaArticoli, "TShapedForm");
        c.On("PaginaClick", &T::PaginaClick).On("RigheColonneChange", &T::RigheColonneChange)
            .On("btnAggiungiClick", &T::btnAggiungiClick).On("btnCambiaClick", &T::btnCambiaClick)
            .On("btnEliminaClick", &T::btnEliminaClick).On("GraficaChange", &T::GraficaChange)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("DsArticoli", &T::DsArticoli).Component("btnArticoli", &T::btnArticoli)
            .Component("btnGrafica", &T::btnGrafica).Component("PagArticoli", &T::PagArticoli)
            .Component("PagGrafica", &T::PagGrafica).Component("Campione", &T::Campione)
            .Component("CampionePiede", &T::CampionePiede).Component("Righe", &T::Righe)
            .Component("Colonne", &T::Colonne).Component("Codice", &T::Codice)
            .Component("FontDimensioni", &T::FontDimensioni).Component("Celle", &T::Celle)
            .Component("CampioneTesto", &T::CampioneTesto).Component("Lista", &T::Lista)
            .Component("btnAggiungi", &T::btnAggiungi).Component("btnCambia", &T::btnCambia)
            .Component("btnElimina", &T::btnElimina).Component("FondoColore", &T::FondoColore)
            .Component("PiedeColore", &T::PiedeColore).Component("PiedeColoreBordo", &T::PiedeColoreBordo)
            .Component("FontColore", &T::FontColore).Component("FontNome", &T::FontNome)
            .Component("ImmagineTrasparente", &T::ImmagineTrasparente)
            .Component("CampioneImmagine", &T::CampioneImmagine);
        return c;
    }();
    return c;
}

TFRegCassaArticoli::TFRegCassaArticoli(TComponent* AOwner, TSQLConnection& dati, TVariabiliINI* ini,
                                       TVariabiliDB* vdb, const std::string& resDir)
    : TShapedForm(AOwner), dati_(dati), ini_(ini), vdb_(vdb), lista_(zel::db::Dataset::CreateInMemory(CampiLista())) {
    (void)registrata;
    // The component pointers start as null and every line below uses them, so the layout has to be
    // loaded first.
    LoadForm(*this, Classe());
    Apertura = true;
    DsArticoli->SetDataSet(&lista_);
    Lista->AddColumn("CODA", "Cod. Alfa", 140);
    Lista->AddColumn("CODN", "Cod. Num", 140);
    TColumn& des = Lista->AddColumn("DES", "Articolo", 380);
    des.Summary = skCount;
    // The handlers turn the grid's record number into an index of articoli_, so the rows must stay
    // in the order in which they were loaded.
    Lista->SetColumnSorting(false);
    Lista->SetFooterVisible(true);
    const std::string campione = resDir + "sampleCassa.bmp";
    std::error_code ec;
    // An empty folder is ruled out first, otherwise the bare file name would be looked up in the
    // current directory. The error_code form of exists reports a failed check as false instead of
    // throwing.
    if (!resDir.empty() && std::filesystem::exists(campione, ec)) {
        try {
            CampioneImmagine->Picture().LoadFromFile(campione);
        } catch (const std::exception&) {
            // No sample picture: the sample shows its text only.
        }
    }
    for (TComboBox* c : {FondoColore, PiedeColore, PiedeColoreBordo, FontColore})
        for (const auto& [n, v] : ColoriHtml()) c->Items().Add(n);
    for (const char* f : {"Thaoma", "Tahoma", "Arial", "Verdana", "DejaVu Sans", "Liberation Sans"}) FontNome->Items().Add(f);
    if (ini_) {
        FondoColore->SetText(NomeColore(ini_->cassa_PanelSfondo()));
        PiedeColore->SetText(NomeColore(ini_->cassa_ShapeColor()));
        PiedeColoreBordo->SetText(NomeColore(ini_->cassa_ShapeBordo()));
        FontColore->SetText(NomeColore(ini_->cassa_FontColor()));
        FontDimensioni->SetText(std::to_string(ini_->cassa_FontSize()));
        FontNome->SetText(ini_->cassa_FontName());
        ImmagineTrasparente->SetChecked(ini_->cassa_ImmagineTrasparente());
    }
    if (vdb_) {
        Righe->SetText(std::to_string(vdb_->CASSA_RIGHE()));
        Colonne->SetText(std::to_string(vdb_->CASSA_COLONNE()));
    }
    // An unreadable box counts as 0 here and raises no warning: 5 rows and 4 columns show "= 20",
    // an empty box shows "= 0".
    Celle->SetCaption("= " + std::to_string(InteroDigitato(Righe->Text()).value_or(0) *
                                            InteroDigitato(Colonne->Text()).value_or(0)));
    Carica();
    // The sample is drawn from the boxes, so it comes after they are filled. Apertura is released
    // last, when nothing more is set by code.
    Campionario();
    Apertura = false;
}

TFRegCassaArticoli::~TFRegCassaArticoli() {
    // lista_ is a member and is destroyed before the base form, so the data source must let go of
    // it here.
    if (DsArticoli) DsArticoli->SetDataSet(nullptr);
}

// `riga` is the zero-based row to select afterwards; a negative one selects the first. It is
// limited to the last row and then made one-based: after deleting the last of 5 items, row 4
// becomes min(4, 3) + 1 = 4. If the read fails before articoli_ is replaced, the former rows are
// shown again. An empty list selects nothing.
void TFRegCassaArticoli::Carica(int riga) {
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) { articoli_ = CaricaArticoliCassa(tr); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    lista_.EmptyDataSet();
    for (const TArticoloCassa& a : articoli_) lista_.LoadRow({a.ID_AAA_CASSA, a.ORD, a.CODA, a.CODN, a.DES});
    if (!articoli_.empty())
        lista_.SetRecNo(riga < 0 ? 1 : std::min(riga, static_cast<int>(articoli_.size()) - 1) + 1);
}

void TFRegCassaArticoli::PaginaClick() {
    PagArticoli->SetVisible(btnArticoli->Down());
    PagGrafica->SetVisible(btnGrafica->Down());
}

void TFRegCassaArticoli::RigheColonneChange() {
    if (Apertura) return;
    const auto r = Numero(*Righe, "Righe");
    // The columns are read only when the rows were readable, so a bad entry gives one warning, and
    // neither value is stored unless both are good.
    const auto c = r ? Numero(*Colonne, "Colonne") : std::nullopt;
    if (!c) return;
    Celle->SetCaption("= " + std::to_string(*r * *c));
    if (!vdb_) return;
    vdb_->SetCASSA_RIGHE(*r);
    vdb_->SetCASSA_COLONNE(*c);
}

// Returns 0 or less when there is no item to use. The user has been told by then, so the callers
// just stop.
int TFRegCassaArticoli::ArticoloDelCodice() {
    int id = 0;
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) { id = ArticoloDaCodice(tr, Codice->Text()); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return 0;
    }
    if (id <= 0) MessaggioAttenzione("Articolo non trovato: " + zel::Trim(Codice->Text()));
    return id;
}

void TFRegCassaArticoli::btnAggiungiClick() {
    const int id = ArticoloDelCodice();
    if (id <= 0) return;
    try {
        AggiungiArticoloCassa(dati_, id);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    Codice->SetText("");
    // The count is taken before the reload, so it is the index an item added at the end will have:
    // with 5 items it is 5, which selects record 6. If the insertion failed, Carica limits it to
    // the last row.
    Carica(static_cast<int>(articoli_.size()));
}

void TFRegCassaArticoli::btnCambiaClick() {
    // Record numbers start at 1 and articoli_ at 0. The range check also covers an empty list,
    // where there is no row to change.
    const int r = lista_.RecNo() - 1;
    if (r < 0 || r >= static_cast<int>(articoli_.size())) return;
    const int id = ArticoloDelCodice();
    if (id <= 0) return;
    try {
        CambiaArticoloCassa(dati_, articoli_[static_cast<std::size_t>(r)], id);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    Carica(r);
}

void TFRegCassaArticoli::btnEliminaClick() {
    const int r = lista_.RecNo() - 1;
    if (r < 0 || r >= static_cast<int>(articoli_.size())) return;
    try {
        EliminaArticoloCassa(dati_, articoli_[static_cast<std::size_t>(r)].ID_AAA_CASSA);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    // The same index now points at the item that followed the deleted one, so repeated deletions
    // move down the list.
    Carica(r);
}

// Each text that cannot be read leaves its part of the sample untouched. The size is read here
// without a warning, because this also runs while the window opens.
void TFRegCassaArticoli::Campionario() {
    if (auto c = ColoreDaNome(FondoColore->Text())) Campione->SetColor(*c);
    if (auto c = ColoreDaNome(PiedeColore->Text())) {
        CampionePiede->SetColor(*c);
        CampioneTesto->SetColor(*c);
    }
    TFont f = CampioneTesto->Font();
    if (auto c = ColoreDaNome(FontColore->Text())) f.Color = *c;
    if (const int n = InteroDigitato(FontDimensioni->Text()).value_or(0); n >= 6 && n <= 100) f.Size = n;
    if (!zel::Trim(FontNome->Text()).empty()) f.Name = zel::Trim(FontNome->Text());
    f.Style = fsBold;
    CampioneTesto->SetFont(f);
    CampioneImmagine->SetTransparent(ImmagineTrasparente->Checked());
}

void TFRegCassaArticoli::GraficaChange() {
    Campionario();
    if (Apertura || !ini_) return;
    // A size being typed ("1" on the way to "12") is left unstored; garbage is refused.
    int dimensione = 0;
    // An unreadable size blocks only the size: the other settings below are still stored, each one
    // if its own text is usable.
    const bool letta = InteroDaCasella(*FontDimensioni, dimensione, "Font dimensioni");
    if (auto c = ColoreDaNome(FondoColore->Text())) ini_->Setcassa_PanelSfondo(*c);
    if (auto c = ColoreDaNome(PiedeColore->Text())) ini_->Setcassa_ShapeColor(*c);
    if (auto c = ColoreDaNome(PiedeColoreBordo->Text())) ini_->Setcassa_ShapeBordo(*c);
    if (auto c = ColoreDaNome(FontColore->Text())) ini_->Setcassa_FontColor(*c);
    if (letta && dimensione >= 6 && dimensione <= 100) ini_->Setcassa_FontSize(dimensione);
    if (!zel::Trim(FontNome->Text()).empty()) ini_->Setcassa_FontName(zel::Trim(FontNome->Text()));
    ini_->Setcassa_ImmagineTrasparente(ImmagineTrasparente->Checked());
}

void TFRegCassaArticoli::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, Lista, Key, Shift);
}

void TFRegCassaArticoli::FormClose(TCloseAction& Action) {
    Action = caFree;
    // The cast gives null when there is no such window, so nothing is refreshed then.
    if (auto* t = dynamic_cast<TFRegCassaNew*>(IstanzaFinestra("TFRegCassaNew"))) t->RicaricaAspetto();
}

}  // namespace zelvora
