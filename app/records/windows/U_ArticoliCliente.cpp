#include "app/records/windows/U_ArticoliCliente.h"

#include "app/core/U_FunzioniDatabase.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/windows/U_SchedaBase.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_ArticoliCliente)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFArticoliCliente::Classe), true);

std::string Cifra(zel::Currency c) { return zel::StringReplace(c.ToString(), ".", ",", 1); }
// The company's amount decimals (2 without the database settings).
int Decimali() {
    if (TModuliCondivisi* m = ModuliCondivisi(); m && m->Comuni().Ambiente().VarDB)
        if (TVariabiliDB* v = m->Comuni().Ambiente().VarDB()) return v->Decimali();
    return 2;
}
}  // namespace

const TWindowClass& TFArticoliCliente::Classe() {
    using T = TFArticoliCliente;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFArticoliCliente", zel::forms::U_ArticoliCliente, "TShapedForm");
        c.On("PaginaClick", &T::PaginaClick).On("TastoGiu", &T::TastoGiu);
        c.Component("PC", &T::PC).Component("lbAnnoInCorso", &T::lbAnnoInCorso)
            .Component("lbAnnoPrecedente", &T::lbAnnoPrecedente);
        return c;
    }();
    return c;
}

TFArticoliCliente::TFArticoliCliente(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    PC->SetActivePageIndex(0);
}

void TFArticoliCliente::Elenca(TListBox* lista, const std::vector<TArticoloVenduto>& righe) {
    lista->Items().Clear();
    for (const TArticoloVenduto& a : righe) {
        std::string des = a.DES;
        for (const std::string* v : {&a.TAGLIA, &a.COLORE, &a.ALTRO})
            if (!v->empty()) des += " " + *v;
        lista->Items().Add(a.CODA + " | " + a.CODN + " | " + des + " | " + Cifra(a.MAX_OF_PREZZO) + " | " +
                           Cifra(a.MIN_OF_PREZZO) + " | " + Cifra(a.MED_OF_PREZZO) + " | " + Cifra(a.SUM_OF_QUANTITA));
    }
}

void TFArticoliCliente::SetID_CLI(int id) {
    if (id == idCli_) return;
    idCli_ = id;
    SetCaption("Articoli venduti al cliente: " + zel::Trim(TdbCliente(amb_, id).RAG()));
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { anno_ = ArticoliVenduti(tr, id, true, Decimali()); });
    Elenca(lbAnnoInCorso, anno_);
    annoPrima_.clear();
    lbAnnoPrecedente->Items().Clear();
    if (PC->ActivePageIndex() == 1) CaricaAnnoPrecedente();
}

void TFArticoliCliente::PaginaClick(TObject* Sender) {
    auto* c = dynamic_cast<TComponent*>(Sender);
    if (!c) return;
    PC->SetActivePageIndex(static_cast<int>(c->Tag()));
    if (c->Tag() == 1) CaricaAnnoPrecedente();
}

void TFArticoliCliente::CaricaAnnoPrecedente() {
    const TAnniSchede& a = AnniSchede();
    if (idCli_ < 1 || !a.Cartella || !a.Percorso) return;
    // The year before the open one; without it (first year, not reachable) the page stays empty.
    zel::db::Connection annoPrima;
    if (!ConnettiAnno(annoPrima, amb_.Connessione().Params(), a.Percorso(a.Cartella() + 1), false)) return;
    zel::db::Transaction tr(annoPrima, zel::db::TransactionAccess::ReadOnly);
    annoPrima_ = ArticoliVenduti(tr, idCli_, false, Decimali());
    Elenca(lbAnnoPrecedente, annoPrima_);
}

void TFArticoliCliente::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

}  // namespace zelvora
