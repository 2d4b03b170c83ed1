#include "app/stock/windows/U_FRecuperaRimanenze.h"

#include "app/core/U_FunzioniDatabase.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FRecuperaRimanenze)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
const bool registrata = (RegisterWindowClass(&TFRecuperaRimanenze::Classe), true);
}  // namespace

const TWindowClass& TFRecuperaRimanenze::Classe() {
    using T = TFRecuperaRimanenze;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRecuperaRimanenze", zel::forms::U_FRecuperaRimanenze, "TShapedForm");
        c.On("CaricaDatiClick", &T::CaricaDatiClick).On("SistemaRimanenzeClick", &T::SistemaRimanenzeClick)
            .On("SistemaFastClick", &T::SistemaFastClick).On("FormClose", &T::FormClose);
        c.Component("rgPrezzo", &T::rgPrezzo).Component("ckGiacenza", &T::ckGiacenza)
            .Component("cxPerMagazzino", &T::cxPerMagazzino).Component("cxPerLotto", &T::cxPerLotto)
            .Component("cxCaricaDati", &T::cxCaricaDati).Component("cxSistemaFast", &T::cxSistemaFast)
            .Component("cxSistemaRimanenze", &T::cxSistemaRimanenze).Component("PanelBasso", &T::PanelBasso)
            .Component("Progresso", &T::Progresso).Component("DsConfronto", &T::DsConfronto)
            .Component("gConfronto", &T::gConfronto);
        return c;
    }();
    return c;
}

TFRecuperaRimanenze::TFRecuperaRimanenze(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      vista_(zel::db::FieldDefs{{"ID", FieldType::Integer},
                                {"ID_AAA", FieldType::Integer},
                                {"DES", FieldType::String, 200},
                                {"CODA", FieldType::String, 30},
                                {"CODN", FieldType::String, 30},
                                {"ID_M", FieldType::Integer},
                                {"R_FINALE", FieldType::Numeric},
                                {"R_INIZIALE", FieldType::Numeric},
                                {"DQ", FieldType::Boolean},
                                {"P_FINALE", FieldType::Numeric},
                                {"P_INIZIALE", FieldType::Numeric},
                                {"DP", FieldType::Boolean}}) {
    (void)registrata;
    LoadForm(*this, Classe());
    cxPerMagazzino->SetChecked(false);
    cxPerLotto->SetChecked(false);
    Progresso->SetRange(0, 100);
    Colonne();
    DsConfronto->SetDataSet(&vista_);
}

TFRecuperaRimanenze::~TFRecuperaRimanenze() {
    if (DsConfronto) DsConfronto->SetDataSet(nullptr);
}

void TFRecuperaRimanenze::Avviso(const std::string& t) const {
    if (amb_.Record.Avviso) amb_.Record.Avviso(t);
}

void TFRecuperaRimanenze::Messaggio(const std::string& t) const {
    if (amb_.Record.Messaggio) amb_.Record.Messaggio(t);
}

void TFRecuperaRimanenze::Colonne() {
    struct Col {
        const char *campo, *titolo;
        int larghezza;
    };
    static constexpr Col kColonne[] = {{"DES", "Descrizione", 220},  {"CODA", "Cod. Alfa", 100}, {"CODN", "Cod. Num", 100},
                                       {"ID_M", "Magazzino", 70},    {"R_FINALE", "Finali", 70}, {"R_INIZIALE", "Iniziali", 70},
                                       {"DQ", "Diverse", 50},        {"P_FINALE", "finale", 70}, {"P_INIZIALE", "Iniziale", 70},
                                       {"DP", "Diverse", 50}};
    for (const Col& c : kColonne) gConfronto->AddColumn(c.campo, c.titolo, c.larghezza).ReadOnly = true;
}

void TFRecuperaRimanenze::Avanza(int fatti, int totale) {
    const int p = totale > 0 ? fatti * 100 / totale : 0;
    if (p == Progresso->Position()) return;
    Progresso->SetPosition(p);
    if (p % 10 == 0) Application().ProcessMessages();
}

bool TFRecuperaRimanenze::Inizio(zel::TDateTime& d) {
    TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    if (v && v->InizioEsercizio() != zel::TDateTime()) {
        d = v->InizioEsercizio();
        return true;
    }
    Avviso("Manca la data di inizio dell'esercizio: impossibile scrivere le rimanenze iniziali");
    return false;
}

void TFRecuperaRimanenze::CaricaDatiClick() {
    if (!amb_.Cartella || !amb_.Percorso) return;
    zel::db::Connection precedente;
    if (!ConnettiAnno(precedente, amb_.Principale, amb_.Percorso(amb_.Cartella() + 1), true,
                      [this](const std::string&, const std::string& t) { Avviso(t); }))
        return;
    PanelBasso->SetVisible(true);
    Progresso->SetPosition(0);
    const bool negativa = ckGiacenza->Checked();
    try {
        zel::db::Transaction p(precedente, zel::db::TransactionAccess::ReadOnly);
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& aperto) {
            confronto_ = ConfrontaAnni(p, aperto, rgPrezzo->ItemIndex(), negativa, amb_.Decimali,
                                       [this](int f, int t) { Avanza(f, t); });
        });
    } catch (const std::exception& e) {
        Avviso(e.what());
        return;
    }
    negativaCaricata_ = negativa;
    vista_.EmptyDataSet();
    for (const TConfrontoRimanenza& r : confronto_.Righe)
        vista_.LoadRow({r.ID, r.ID_AAA, r.DES, r.CODA, r.CODN, r.ID_M, r.R_FINALE, r.R_INIZIALE, r.DQ, r.P_FINALE,
                        r.P_INIZIALE, r.DP});
    vista_.First();
}

void TFRecuperaRimanenze::SistemaRimanenzeClick() {
    zel::TDateTime inizio;
    if (!Inizio(inizio)) return;
    Progresso->SetPosition(0);
    try {
        TTransazioneDati t(amb_.Record.Connessione());
        SistemaRimanenze(t.Tr(), confronto_, negativaCaricata_, inizio, [this](int f, int n) { Avanza(f, n); });
        t.Commit();
    } catch (const std::exception& e) {
        Avviso(std::string("Rimanenze iniziali non sistemate, nulla è stato modificato:\n") + e.what());
        return;
    }
    confronto_.SenzaFinale.clear();
    Messaggio("Sistemate le rimanenze iniziali");
}

void TFRecuperaRimanenze::SistemaFastClick() {
    if (!amb_.Cartella || !amb_.Percorso) return;
    zel::TDateTime inizio;
    if (!Inizio(inizio)) return;
    zel::db::Connection precedente;
    if (!ConnettiAnno(precedente, amb_.Principale, amb_.Percorso(amb_.Cartella() + 1), true,
                      [this](const std::string&, const std::string& t) { Avviso(t); }))
        return;
    PanelBasso->SetVisible(true);
    Progresso->SetPosition(0);
    TOpzioniRimanenze opz;
    opz.PerMagazzino = cxPerMagazzino->Checked();
    opz.PerLotto = cxPerLotto->Checked();
    opz.Decimali = amb_.Decimali;
    TEsitoRicarica esito;
    try {
        zel::db::Transaction p(precedente, zel::db::TransactionAccess::ReadOnly);
        TTransazioneDati t(amb_.Record.Connessione());
        esito = RicaricaRimanenzeIniziali(p, t.Tr(), rgPrezzo->ItemIndex(), opz, inizio,
                                          [this](int f, int n) { Avanza(f, n); });
        t.Commit();
    } catch (const std::exception& e) {
        PanelBasso->SetVisible(false);
        Avviso(std::string("Rimanenze iniziali non ricaricate, nulla è stato modificato:\n") + e.what());
        return;
    }
    for (const std::string& e : esito.Errori) Avviso(e);
    Messaggio("Fatto !");
    PanelBasso->SetVisible(false);
}

void TFRecuperaRimanenze::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
