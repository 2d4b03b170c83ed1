#include "app/journal/U_Bridge_Comuni.h"

#include <algorithm>
#include <cctype>

#include "platform/db/Sqlite.h"
#include "platform/db/Statement.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Transaction;
using zel::db::Value;

namespace {
std::string Testo(const Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); }

struct TDefTabella {
    const char *tabella, *chiave, *dare, *avere;
};
TDefTabella Def(TTabellaMappa t) {
    switch (t) {
    case TTabellaMappa::Causali: return {"BRIDGE_CAUSALI", "ID_BRIDGE_CAUSALI", "CAUSALE_EXPORT_DARE", "CAUSALE_EXPORT_AVERE"};
    case TTabellaMappa::Iva: return {"BRIDGE_IVA", "ID_BRIDGE_IVA", "IVA_EXPORT", nullptr};
    case TTabellaMappa::Sottoconti: return {"BRIDGE_SOTTOCONTI", "ID_BRIDGE_SOTTOCONTI", "CCO_EXPORT_DARE", "CCO_EXPORT_AVERE"};
    case TTabellaMappa::CausaliExp: return {"BRIDGE_CAUSALI_EXP", "ID_BRIDGE_CAUSALI_EXP", nullptr, nullptr};
    }
    return {};
}
Value Nullabile(const std::string& s) { return s.empty() ? Value() : Value(s); }
}  // namespace

int VoceCosaEsportare(int modalita) {
    for (int i = 0; i < 5; ++i)
        if (kValoriCosaEsportare[i] == modalita) return i;
    return 0;
}

std::optional<TBridgeRiga> LeggiBridge(Transaction& tr, TBridge b) {
    Statement st(tr, "Select ID_BRIDGE, BRIDGE, DIR_SALVATAGGIO, NOTE, MODALITA, DITTA From BRIDGE Where ID_BRIDGE = :B");
    st.Set("B", static_cast<int>(b));
    if (!st.Next()) return std::nullopt;
    TBridgeRiga r;
    r.ID_BRIDGE = st.GetInt(0);
    r.BRIDGE = Testo(st, 1);
    r.DIR_SALVATAGGIO = Testo(st, 2);
    r.NOTE = Testo(st, 3);
    r.MODALITA = st.IsNull(4) ? 0 : st.GetInt(4);
    r.DITTA = st.IsNull(5) ? 0 : st.GetInt64(5);
    return r;
}

void ScriviBridge(Transaction& tr, const TBridgeRiga& r) {
    Statement(tr,
              "Update Or Insert Into BRIDGE (ID_BRIDGE, BRIDGE, DIR_SALVATAGGIO, NOTE, MODALITA, DITTA) "
              "Values (:ID, :N, :D, :NOTE, :M, :DITTA) Matching (ID_BRIDGE)")
        .Bind({{"ID", r.ID_BRIDGE}, {"N", Nullabile(r.BRIDGE)}, {"D", Nullabile(r.DIR_SALVATAGGIO)},
               {"NOTE", Nullabile(r.NOTE)}, {"M", r.MODALITA}, {"DITTA", static_cast<long long>(r.DITTA)}})
        .Execute();
}

std::vector<TMappa> LeggiMappe(Transaction& tr, TBridge b, TTabellaMappa t) {
    std::string sql;
    switch (t) {
    case TTabellaMappa::Causali:
        sql = "Select M.ID_BRIDGE_CAUSALI, M.ID_CAUS, C.DESCON, M.CAUSALE_EXPORT_DARE, M.CAUSALE_EXPORT_AVERE "
              "From BRIDGE_CAUSALI M Left Join CAUS C On C.ID_CAUS = M.ID_CAUS Where M.ID_BRIDGE = :B "
              "Order By M.ID_BRIDGE_CAUSALI";
        break;
    case TTabellaMappa::Iva:
        sql = "Select M.ID_BRIDGE_IVA, M.ID_IVA, I.IV_A, Cast(I.ALIVA As VarChar(10)), M.IVA_EXPORT "
              "From BRIDGE_IVA M Left Join IVA I On I.ID_IVA = M.ID_IVA Where M.ID_BRIDGE = :B Order By M.ID_BRIDGE_IVA";
        break;
    case TTabellaMappa::Sottoconti:
        sql = "Select M.ID_BRIDGE_SOTTOCONTI, M.CCO, (Select First 1 P.DES From PDC_IT P Where P.CCO = M.CCO), "
              "M.CCO_EXPORT_DARE, M.CCO_EXPORT_AVERE From BRIDGE_SOTTOCONTI M Where M.ID_BRIDGE = :B "
              "Order By M.ID_BRIDGE_SOTTOCONTI";
        break;
    case TTabellaMappa::CausaliExp:
        sql = "Select M.ID_BRIDGE_CAUSALI_EXP, M.ID_CAUS, C.DESCON From BRIDGE_CAUSALI_EXP M "
              "Left Outer Join CAUS C On C.ID_CAUS = M.ID_CAUS Where M.ID_BRIDGE = :B Order By M.ID_BRIDGE_CAUSALI_EXP";
        break;
    }
    std::vector<TMappa> v;
    Statement st(tr, sql);
    st.Set("B", static_cast<int>(b));
    while (st.Next()) {
        TMappa m;
        m.ID = st.GetInt(0);
        switch (t) {
        case TTabellaMappa::Causali:
            m.ID_CAUS = st.GetInt(1), m.DES = Testo(st, 2), m.DARE = Testo(st, 3), m.AVERE = Testo(st, 4);
            break;
        case TTabellaMappa::Iva:
            m.ID_IVA = st.GetInt(1), m.DES = Testo(st, 2), m.ALIVA = Testo(st, 3), m.DARE = Testo(st, 4);
            break;
        case TTabellaMappa::Sottoconti:
            m.CCO = Testo(st, 1), m.DES = Testo(st, 2), m.DARE = Testo(st, 3), m.AVERE = Testo(st, 4);
            break;
        case TTabellaMappa::CausaliExp: m.ID_CAUS = st.GetInt(1), m.DES = Testo(st, 2); break;
        }
        v.push_back(std::move(m));
    }
    return v;
}

int ScriviMappa(Transaction& tr, TBridge b, TTabellaMappa t, const TMappa& m) {
    const TDefTabella d = Def(t);
    const int id = m.ID > 0 ? m.ID : MyDB::Pk(tr, d.chiave);
    std::string colonne = std::string(d.chiave) + ", ID_BRIDGE", valori = ":ID, :B";
    zel::db::Params p{{"ID", id}, {"B", static_cast<int>(b)}};
    switch (t) {
    case TTabellaMappa::Causali:
    case TTabellaMappa::CausaliExp:
        colonne += ", ID_CAUS", valori += ", :K";
        p.emplace_back("K", m.ID_CAUS > 0 ? Value(m.ID_CAUS) : Value());
        break;
    case TTabellaMappa::Iva:
        colonne += ", ID_IVA", valori += ", :K";
        p.emplace_back("K", m.ID_IVA > 0 ? Value(m.ID_IVA) : Value());
        break;
    case TTabellaMappa::Sottoconti:
        colonne += ", CCO", valori += ", :K";
        p.emplace_back("K", Nullabile(m.CCO));
        break;
    }
    if (d.dare) colonne += std::string(", ") + d.dare, valori += ", :DARE", p.emplace_back("DARE", Nullabile(m.DARE));
    if (d.avere) colonne += std::string(", ") + d.avere, valori += ", :AVERE", p.emplace_back("AVERE", Nullabile(m.AVERE));
    Statement(tr, "Update Or Insert Into " + std::string(d.tabella) + " (" + colonne + ") Values (" + valori +
                      ") Matching (" + d.chiave + ")")
        .Bind(p)
        .Execute();
    return id;
}

void CancellaMappa(Transaction& tr, TTabellaMappa t, int id) {
    const TDefTabella d = Def(t);
    Statement(tr, "Delete From " + std::string(d.tabella) + " Where " + d.chiave + " = :ID").Set("ID", id).Execute();
}

// ---------------------------------------------------------------- shared routines

TBridgeComuni::TBridgeComuni(const TAmbienteRecord& amb, CAvviso avviso) : amb_(amb), avviso_(std::move(avviso)) {}

void TBridgeComuni::Importa(const std::vector<std::string>& sql, TBridge b, const char* errore) {
    for (const std::string& s : sql) {
        try {
            UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
                Statement(tr, s).Set("B", static_cast<int>(b)).Execute();
            });
        } catch (const std::exception& e) {
            if (avviso_) avviso_(std::string(errore) + "\r\n" + e.what());
        }
    }
}

bool TBridgeComuni::Controllo(const std::string& sql, TBridge b, const char* errore) {
    try {
        int mancanti = 0;
        Lettura(amb_.Connessione(), [&](Transaction& tr) {
            Statement st(tr, sql);
            st.Set("B", static_cast<int>(b));
            if (st.Next()) mancanti = st.GetInt(0);
        });
        return mancanti == 0;
    } catch (const std::exception& e) {
        if (avviso_) avviso_(std::string(errore) + "\r\n" + e.what());
        return false;
    }
}

void TBridgeComuni::importaCausali(TBridge b) {
    Importa({"Insert Into BRIDGE_CAUSALI (ID_BRIDGE, ID_CAUS) Select Distinct Cast(:B As Integer), P.ID_CAUS From PN P "
             "Where P.ID_CAUS > 0 And Not Exists (Select 1 From BRIDGE_CAUSALI M Where M.ID_BRIDGE = :B And "
             "M.ID_CAUS = P.ID_CAUS)"},
            b, "Errore su Importa causali:");
}

void TBridgeComuni::importaIva(TBridge b) {
    Importa({"Insert Into BRIDGE_IVA (ID_BRIDGE, ID_IVA) Select Distinct Cast(:B As Integer), R.ID_IVA From REIV R "
             "Where R.ID_IVA Is Not Null And Not Exists (Select 1 From BRIDGE_IVA M Where M.ID_BRIDGE = :B And "
             "M.ID_IVA = R.ID_IVA)"},
            b, "Errore su Importa iva:");
}

void TBridgeComuni::importaSottoconti(TBridge b) {
    Importa({"Insert Into BRIDGE_SOTTOCONTI (ID_BRIDGE, CCO) Select Distinct Cast(:B As Integer), L.CCO From PNCONT L "
             "Where Char_Length(L.CCO) = 6 And Not Exists (Select 1 From BRIDGE_SOTTOCONTI M Where M.ID_BRIDGE = :B "
             "And M.CCO = L.CCO)",
             "Insert Into BRIDGE_SOTTOCONTI (ID_BRIDGE, CCO) Select Distinct Cast(:B As Integer), P.CCO From PDC_IT P "
             "Where Char_Length(P.CCO) = 6 And Exists (Select 1 From PNCONT L Where Char_Length(L.CCO) = 10 And "
             "Left(L.CCO, 4) = Left(P.CCO, 4)) And Not Exists (Select 1 From BRIDGE_SOTTOCONTI M Where "
             "M.ID_BRIDGE = :B And M.CCO = P.CCO)"},
            b, "Errore su Importa sottoConti:");
}

bool TBridgeComuni::controlloCausali(TBridge b) {
    return Controllo("Select Count(*) From BRIDGE_CAUSALI Where ID_BRIDGE = :B And Coalesce(CAUSALE_EXPORT_DARE, '') = ''",
                     b, "controlloCausali");
}
bool TBridgeComuni::controlloIva(TBridge b) {
    return Controllo("Select Count(*) From BRIDGE_IVA Where ID_BRIDGE = :B And Coalesce(IVA_EXPORT, '') = ''", b,
                     "controlloIva");
}
bool TBridgeComuni::controlloSottoconti(TBridge b) {
    return Controllo("Select Count(*) From BRIDGE_SOTTOCONTI Where ID_BRIDGE = :B And Coalesce(CCO_EXPORT_DARE, '') = ''",
                     b, "controlloSottoconti");
}

// ---------------------------------------------------------------- selection

std::string FiltroSelezione(int modalita) {
    std::string s = " From PN P";
    s += modalita == 1 || modalita == 2 || modalita == 3 ? " Join" : " Left Join";
    s += " REGISTRI_IVA R On R.ID_REG = P.RIVA Where Coalesce(P.EXP, 0) = 0 And P.DATREG Between :DAL And :AL";
    switch (modalita) {
    case 1: s += " And R.TIPO = 2"; break;
    case 2: s += " And R.TIPO = 1"; break;
    case 3: s += " And R.TIPO In (1, 2)"; break;
    case 4:
        s += " And Exists (Select 1 From BRIDGE_CAUSALI_EXP E Where E.ID_BRIDGE = :B And E.ID_CAUS = P.ID_CAUS)";
        break;
    default: break;
    }
    return s;
}

std::vector<TVoceBridge> SelezioneBridge(Transaction& tr, TBridge b, zel::TDateTime dal, zel::TDateTime al,
                                            int modalita) {
    // A causal mapped twice by mistake still gives each entry once.
    const char* causale =
        "(Select First 1 M.%s From BRIDGE_CAUSALI M Where M.ID_CAUS = P.ID_CAUS And M.ID_BRIDGE = :B "
        "Order By M.ID_BRIDGE_CAUSALI)";
    auto colonna = [&](const char* c) {
        std::string s = causale;
        s.replace(s.find("%s"), 2, c);
        return s;
    };
    Statement st(tr, "Select P.ID_PN, " + colonna("CAUSALE_EXPORT_DARE") + ", " + colonna("CAUSALE_EXPORT_AVERE") +
                         ", Coalesce(R.TIPO, 0)" + FiltroSelezione(modalita) + " Order By P.DATREG, P.ID_PN");
    st.Bind({{"B", static_cast<int>(b)}, {"DAL", dal}, {"AL", al}});
    std::vector<TVoceBridge> v;
    while (st.Next()) v.push_back({st.GetInt(0), Testo(st, 1), Testo(st, 2), st.GetInt(3)});
    return v;
}

void MarcaEsportate(const TAmbienteRecord& amb, const std::vector<int>& idPn) {
    if (idPn.empty()) return;
    UnitaDiLavoro(amb.Connessione(), [&](Transaction& tr) {
        Statement st(tr, "Update PN Set EXP = 1 Where ID_PN = :ID");
        for (int id : idPn) st.Set("ID", id).Execute();
    });
}

// ---------------------------------------------------------------- mapping file

std::string PercorsoFileMappe(const TBridgeRiga& r) {
    std::string d = r.DIR_SALVATAGGIO;
    if (!d.empty() && d.back() != '/') d += '/';
    return d + r.BRIDGE + ".zelLite";
}

void EsportaFileMappe(const TAmbienteRecord& amb, TBridge b, const std::string& percorso) {
    std::optional<TBridgeRiga> riga;
    std::vector<TMappa> causali, iva, conti;
    Lettura(amb.Connessione(), [&](Transaction& tr) {
        riga = LeggiBridge(tr, b);
        causali = LeggiMappe(tr, b, TTabellaMappa::Causali);
        iva = LeggiMappe(tr, b, TTabellaMappa::Iva);
        conti = LeggiMappe(tr, b, TTabellaMappa::Sottoconti);
    });
    zel::db::SqliteDatabase f(percorso, zel::db::SqliteOpen::Create);
    zel::db::SqliteTransaction t(f);
    f.Exec("DROP TABLE IF EXISTS BRIDGE; DROP TABLE IF EXISTS BRIDGE_CAUSALI; DROP TABLE IF EXISTS BRIDGE_IVA; "
           "DROP TABLE IF EXISTS BRIDGE_SOTTOCONTI;"
           "CREATE TABLE BRIDGE (ID_BRIDGE INTEGER, BRIDGE VARCHAR(100), DIR_SALVATAGGIO VARCHAR(250), NOTE TEXT, "
           "MODALITA INTEGER);"
           "CREATE TABLE BRIDGE_CAUSALI (ID_BRIDGE_CAUSALI INTEGER, ID_BRIDGE INTEGER, ID_CAUS INTEGER, "
           "CAUSALE_EXPORT_DARE VARCHAR(10), CAUSALE_EXPORT_AVERE VARCHAR(10));"
           "CREATE TABLE BRIDGE_IVA (ID_BRIDGE_IVA INTEGER, ID_BRIDGE INTEGER, ID_IVA INTEGER, IVA_EXPORT VARCHAR(10));"
           "CREATE TABLE BRIDGE_SOTTOCONTI (ID_BRIDGE_SOTTOCONTI INTEGER, ID_BRIDGE INTEGER, CCO VARCHAR(10), "
           "CCO_EXPORT_DARE VARCHAR(20), CCO_EXPORT_AVERE VARCHAR(20));");
    const int n = static_cast<int>(b);
    if (riga)
        f.Execute("INSERT INTO BRIDGE VALUES (:ID, :N, :D, :NOTE, :M)",
                  {{"ID", riga->ID_BRIDGE}, {"N", Nullabile(riga->BRIDGE)}, {"D", Nullabile(riga->DIR_SALVATAGGIO)},
                   {"NOTE", Nullabile(riga->NOTE)}, {"M", riga->MODALITA}});
    for (const TMappa& m : causali)
        f.Execute("INSERT INTO BRIDGE_CAUSALI VALUES (:ID, :B, :K, :D, :A)",
                  {{"ID", m.ID}, {"B", n}, {"K", m.ID_CAUS}, {"D", Nullabile(m.DARE)}, {"A", Nullabile(m.AVERE)}});
    for (const TMappa& m : iva)
        f.Execute("INSERT INTO BRIDGE_IVA VALUES (:ID, :B, :K, :D)",
                  {{"ID", m.ID}, {"B", n}, {"K", m.ID_IVA}, {"D", Nullabile(m.DARE)}});
    for (const TMappa& m : conti)
        f.Execute("INSERT INTO BRIDGE_SOTTOCONTI VALUES (:ID, :B, :K, :D, :A)",
                  {{"ID", m.ID}, {"B", n}, {"K", Nullabile(m.CCO)}, {"D", Nullabile(m.DARE)}, {"A", Nullabile(m.AVERE)}});
    t.Commit();
}

void ImportaFileMappe(const TAmbienteRecord& amb, TBridge b, const std::string& percorso) {
    zel::db::SqliteDatabase f(percorso, zel::db::SqliteOpen::ReadOnly);
    auto testo = [](zel::db::SqliteStatement& s, const char* c) {
        return s.IsNull(c) ? Value() : Value(s.GetString(c));
    };
    UnitaDiLavoro(amb.Connessione(), [&](Transaction& tr) {
        const int n = static_cast<int>(b);
        {
            Statement up(tr, "Update BRIDGE_CAUSALI Set CAUSALE_EXPORT_DARE = :D, CAUSALE_EXPORT_AVERE = :A "
                             "Where ID_BRIDGE = :B And ID_CAUS = :K");
            auto s = f.Prepare("SELECT ID_CAUS, CAUSALE_EXPORT_DARE, CAUSALE_EXPORT_AVERE FROM BRIDGE_CAUSALI");
            while (s.Step())
                up.Bind({{"D", testo(s, "CAUSALE_EXPORT_DARE")}, {"A", testo(s, "CAUSALE_EXPORT_AVERE")}, {"B", n},
                         {"K", s.GetInt("ID_CAUS")}})
                    .Execute();
        }
        {
            Statement up(tr, "Update BRIDGE_IVA Set IVA_EXPORT = :D Where ID_BRIDGE = :B And ID_IVA = :K");
            auto s = f.Prepare("SELECT ID_IVA, IVA_EXPORT FROM BRIDGE_IVA");
            while (s.Step()) up.Bind({{"D", testo(s, "IVA_EXPORT")}, {"B", n}, {"K", s.GetInt("ID_IVA")}}).Execute();
        }
        {
            Statement up(tr, "Update BRIDGE_SOTTOCONTI Set CCO_EXPORT_DARE = :D, CCO_EXPORT_AVERE = :A "
                             "Where ID_BRIDGE = :B And CCO = :K");
            auto s = f.Prepare("SELECT CCO, CCO_EXPORT_DARE, CCO_EXPORT_AVERE FROM BRIDGE_SOTTOCONTI");
            while (s.Step())
                up.Bind({{"D", testo(s, "CCO_EXPORT_DARE")}, {"A", testo(s, "CCO_EXPORT_AVERE")}, {"B", n},
                         {"K", s.GetString("CCO")}})
                    .Execute();
        }
    });
}

std::string CodiceFiscaleExport(std::string_view cfis) {
    std::string s;
    for (char c : cfis)
        if (c != ' ') s += c;
    const bool it = s.size() >= 2 && std::toupper(static_cast<unsigned char>(s[0])) == 'I' &&
                    std::toupper(static_cast<unsigned char>(s[1])) == 'T';
    if (!it) return s;
    const std::size_t b = cfis.find_first_not_of(' ');
    const bool staccato = b + 2 < cfis.size() && cfis[b + 2] == ' ';
    const bool piva = s.size() == 13 && std::all_of(s.begin() + 2, s.end(), [](char c) {
                          return std::isdigit(static_cast<unsigned char>(c));
                      });
    // no personal code starts with "IT" (its first letters are the surname's
    // consonants), so IT and sixteen characters is the country and a code
    if (staccato || piva || s.size() == 18) s.erase(0, 2);
    return s;
}

}  // namespace zelvora
