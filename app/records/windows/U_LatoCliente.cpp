#include "app/records/windows/U_LatoCliente.h"

#include "app/records/U_ObjLettura.h"
#include "platform/core/Text.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/windows/U_SchedaBase.h"
#include "platform/core/Format.h"

ZEL_FORM(U_LatoCliente)
ZEL_FORM(U_ClientiArticoli)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrate =
    (RegisterWindowClass(&TFPagamentiCliente::Classe), RegisterWindowClass(&TFClientiArticoli::Classe), true);
std::string Soldi(zel::Currency c) { return zel::FormatCurr("#,##0.00", c); }
std::string D(const TDataNull& d) { return d ? zel::DateToStr(*d) : std::string(); }
}  // namespace

const TWindowClass& TFPagamentiCliente::Classe() {
    using T = TFPagamentiCliente;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPagamentiCliente", zel::forms::U_LatoCliente, "TShapedForm");
        c.On("ScadenzeCambiate", &T::ScadenzeCambiate).On("TastoGiu", &T::TastoGiu);
        c.Component("Scadenze", &T::Scadenze).Component("labGiallo", &T::labGiallo).Component("labRosso", &T::labRosso)
            .Component("lbScadenze", &T::lbScadenze).Component("lblTotale", &T::lblTotale);
        return c;
    }();
    return c;
}

TFPagamentiCliente::TFPagamentiCliente(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    Scadenze->SetItemIndex(0);
    labGiallo->SetVisible(false);
    labRosso->SetVisible(false);
}

void TFPagamentiCliente::SetID_CLI(int id) {
    cf_ = 0;
    id_ = id;
    TdbCliente c(amb_, id);
    SetCaption("Pagamenti Cliente: " + c.RAG());
    const bool fido = c.FIDO_ATTIVA() == 1;
    labGiallo->SetVisible(fido);
    labRosso->SetVisible(fido);
    labGiallo->SetCaption("Giallo " + Soldi(c.FIDO_GIALLO()));
    labRosso->SetCaption("Rosso " + Soldi(c.FIDO_ROSSO()));
    Carica();
}

void TFPagamentiCliente::SetID_FOR(int id) {
    cf_ = 1;
    id_ = id;
    SetCaption("Pagamenti fornitore: " + zel::Trim(LeggiTesto(amb_, "Select RAG From FORN Where ID_FOR = :ID", {{"ID", id}})));
    labGiallo->SetVisible(false);
    labRosso->SetVisible(false);
    Carica();
}

void TFPagamentiCliente::ScadenzeCambiate() { Carica(); }

void TFPagamentiCliente::Carica() {
    // "Tutte", "Pagate", "Sospese" are the values 2, 1, 0.
    const int filtro = Scadenze->ItemIndex() == 1 ? 1 : Scadenze->ItemIndex() == 2 ? 0 : 2;
    lbScadenze->Items().Clear();
    zel::Currency totale;
    const auto v = ScadenzeSoggetto(amb_.Connessione(), cf_, id_, filtro);
    for (const TScadenzaSoggetto& s : v) {
        lbScadenze->Items().Add(std::string(s.PAGATO ? "[pagato] " : "") + D(s.SCAD) + "  " + s.NDOC + "  " + D(s.DATDOC) +
                                "  " + Soldi(s.IMPOR) + "  " + s.RIF);
        totale += s.IMPOR;
    }
    lblTotale->SetCaption(std::to_string(v.size()) + " scadenze, totale " + Soldi(totale));
}

void TFPagamentiCliente::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

const TWindowClass& TFClientiArticoli::Classe() {
    using T = TFClientiArticoli;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFClientiArticoli", zel::forms::U_ClientiArticoli, "TShapedForm");
        c.On("AggiungiClick", &T::AggiungiClick).On("TuttiClick", &T::TuttiClick)
            .On("AggiungiArticoliClick", &T::AggiungiArticoliClick).On("TastoGiu", &T::TastoGiu);
        c.Component("lbArticoli", &T::lbArticoli);
        return c;
    }();
    return c;
}

TFClientiArticoli::TFClientiArticoli(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    LoadForm(*this, Classe());
}

void TFClientiArticoli::SetID_CLI(int id, const std::string& cliente) {
    idCli_ = id;
    cliente_ = cliente;
    SetCaption("Articoli acquistati da: " + cliente);
    articoli_ = ArticoliAcquistati(amb_.Connessione(), id);
    scelti_.assign(articoli_.size(), false);
    Mostra();
}

void TFClientiArticoli::Mostra() {
    const int sel = lbArticoli->ItemIndex();
    lbArticoli->Items().Clear();
    for (std::size_t i = 0; i < articoli_.size(); ++i)
        lbArticoli->Items().Add(std::string(scelti_[i] ? "[x] " : "[ ] ") + articoli_[i].CODA + "  " + articoli_[i].CODN +
                                "  " + articoli_[i].DES);
    if (sel >= 0 && sel < lbArticoli->Items().Count()) lbArticoli->SetItemIndex(sel);
}

void TFClientiArticoli::AggiungiClick() {
    const int i = lbArticoli->ItemIndex();
    if (i < 0 || i >= static_cast<int>(scelti_.size())) return;
    scelti_[static_cast<std::size_t>(i)] = !scelti_[static_cast<std::size_t>(i)];
    Mostra();
}

void TFClientiArticoli::TuttiClick() {
    const bool tutti = std::find(scelti_.begin(), scelti_.end(), false) != scelti_.end();
    scelti_.assign(scelti_.size(), tutti);
    Mostra();
}

void TFClientiArticoli::AggiungiArticoliClick() {
    if (!ConfermaScheda("Aggiungere gli articoli selezionati nel listino personalizato del cliente: \n" + cliente_ + "?"))
        return;
    std::vector<int> ids;
    for (std::size_t i = 0; i < articoli_.size(); ++i)
        if (scelti_[i]) ids.push_back(articoli_[i].ID_AAA);
    try {
        listino_ = AggiungiAlListinoCliente(amb_.Connessione(), idCli_, cliente_, ids);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Articoli non aggiunti:\n") + e.what());
        return;
    }
    SetModalResult(mrOk);
    Close();
}

void TFClientiArticoli::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

}  // namespace zelvora
