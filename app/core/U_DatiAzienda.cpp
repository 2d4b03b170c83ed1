/*
 * Loads a company's settings from numbered database rows into fields and writes each change back
 * at once. The constructor resolves the folder, opens the connection and either clears the fields
 * or loads them; a failed opening is recorded in testC_ and errore_ instead of being thrown. Most
 * values pass through Decifra and ImpostaCifrato, while a few rows are plain text and the
 * certified-mail password has its own form. The field lists ZEL_AZ_TESTI and ZEL_AZ_NUMERI
 * generate the clearing, loading and setter code, so a field's row number is the same in all
 * three.
 */
#include "app/core/U_DatiAzienda.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "libs/suite/U_GlobaliAzienda.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_RigheApp.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace {

// Base64 of the standard alphabet in whole groups: anything else was not written
// by the cipher and cannot be deciphered.
bool Base64Valido(const std::string& s) {
    // Empty text passes, so an empty row is not reported as undecipherable.
    if (s.size() % 4 != 0)
        return false;
    const std::size_t fineDati = s.find('=');
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (i >= fineDati) {
            // From the first '=' on only '=' may follow, at most two: "Ab3=" passes, "A===" and
            // "Ab=3" do not.
            if (c != '=' || s.size() - fineDati > 2)
                return false;
        } else if (!std::isalnum(c) && c != '+' && c != '/') {
            return false;
        }
    }
    return true;
}

bool PrimaAzienda(const TVarGlob& g) { return zel::SameText(g.Azienda(), "Az1/"); }

}  // namespace

TDatiAzienda::TDatiAzienda(const TAmbienteDati& amb, TCartellaDati cartella, bool SelezioneAnno)
    : amb_(amb), cartella_(cartella), selezioneAnno_(SelezioneAnno), q_(conn_) {
    if (!amb.VarGlob)
        throw std::invalid_argument("TDatiAzienda: settings missing");
    // The placeholder is replaced by the actual folder before the database path is built from it.
    if (cartella_ == cdCorrente)
        cartella_ = amb.VarGlob->CartellaDati();
    // The settings must be in place before Connetti opens the connection.
    if (amb.Dati)
        conn_.CopiaImpostazioni(*amb.Dati);
    conn_.SetDatabase(amb.VarGlob->dbPath(cartella_));
    Connetti();
    // Without a connection LeggiDato returns empty text, so this test is true as well and the
    // fields are cleared; testC_ tells that case from a really new database.
    if (NuovaInstallazione())
        Azzera();
    else
        CaricaDati();
}

TDatiAzienda::~TDatiAzienda() {
    // Closed here, while the connection it runs on still exists.
    q_.Close();
}

void TDatiAzienda::Connetti() {
    try {
        conn_.Open();
        testC_ = true;
    } catch (const std::exception& e) {
        // Callers look at TestC; the reason stays readable.
        testC_ = false;
        errore_ = e.what();
        // A failure while closing is swallowed so that errore_ keeps the reason the opening
        // failed.
        try {
            conn_.Close();
        } catch (...) {
        }
    }
}

void TDatiAzienda::Azzera() {
#define ZEL_AZ_T(id, nome) nome##_.clear();
    ZEL_AZ_TESTI(ZEL_AZ_T)
#undef ZEL_AZ_T
#define ZEL_AZ_N(id, nome, def) nome##_ = 0;
    ZEL_AZ_NUMERI(ZEL_AZ_N)
#undef ZEL_AZ_N
    codSia_.clear();
    // "0" stands for no value, as in CaricaDati and SetBANCA_RIBA.
    bancaRiba_ = "0";
    tipoKrypt_.clear();
    pecPswrd_.clear();
}

// ---- Rows ------------------------------------------------------------------------

std::string TDatiAzienda::LeggiDato(int id) {
    if (!testC_)
        return {};
    return LeggiRigaApp(q_, id, "DATIAZIENDA");
}

void TDatiAzienda::ScriviDato(int id, const std::string& valore) {
    // Without a connection a setter changes only the value in memory.
    if (!testC_)
        return;
    ScriviRigaApp(q_, id, valore, "DATIAZIENDA");
}

// Does not look at testC_ itself; IEs and VersioneDb check it before calling.
std::string TDatiAzienda::LeggiVarie(int id) { return LeggiRigaApp(q_, id); }

std::string TDatiAzienda::Decifra(int id, const std::string& cifrato) {
    if (tipo_ == TipoKrpt::tkSconosciuto) {
        Avvisa(amb_.Avviso, "Cifratura indecifrabile, contattare il servizio assistenza.");
        return "?";
    }
    // A malformed value does not stop the load: its row is noted for the single warning at the end
    // of CaricaDati, and the marker text takes its place.
    if (!Base64Valido(cifrato)) {
        indecifrabili_.push_back(id);
        return std::string(Indecifrabile);
    }
    return DecifraTesto(cifrato, amb_.VarGlob->Chiavi().Azienda);
}

// ---- Load --------------------------------------------------------------------------

void TDatiAzienda::CaricaDati() {
    if (!testC_)
        return;
    tipoKrypt_ = zel::Trim(LeggiDato(33));
    // Must come before the first Decifra, which answers only "?" while the type is unknown.
    tipo_ = TipoKrpt::tkNuovo;
    if (NuovaInstallazione()) {
        Azzera();
        return;
    }
#define ZEL_AZ_T(id, nome) nome##_ = Decifra(id, LeggiDato(id));
    ZEL_AZ_TESTI(ZEL_AZ_T)
#undef ZEL_AZ_T
    codSia_ = LeggiDato(26);
    // Rows 26 and 28 are not enciphered, so they do not pass through Decifra.
    bancaRiba_ = LeggiDato(28);
    if (bancaRiba_.empty())
        bancaRiba_ = "0";

// An empty row takes the field's default from the list. A row that is filled but gives no number
// becomes 0, not the default, and the message names the field; the remaining fields are still
// loaded.
#define ZEL_AZ_N(id, nome, def)                                                                    \
    {                                                                                              \
        const std::string s = LeggiDato(id);                                                       \
        if (s.empty()) {                                                                           \
            nome##_ = def;                                                                         \
        } else {                                                                                   \
            try {                                                                                  \
                nome##_ = zel::StrToInt(Decifra(id, s));                                           \
            } catch (const std::exception& e) {                                                    \
                nome##_ = 0;                                                                       \
                Avvisa(amb_.Messaggio, std::string("Errore lettura " #nome " ") + "\n" + e.what()); \
            }                                                                                      \
        }                                                                                          \
    }
    ZEL_AZ_NUMERI(ZEL_AZ_N)
#undef ZEL_AZ_N

    // The certified-mail password: "2$" and the certified-mail cipher; a value
    // from before that form is enciphered under the company key and is rewritten
    // in the new form (never when it could not be deciphered: that would lose it).
    const std::string pw = LeggiDato(58);
    if (pw.rfind(PrefissoPec, 0) == 0) {
        const std::string resto = pw.substr(PrefissoPec.size());
        if (Base64Valido(resto)) {
            pecPswrd_ = DecifraTesto(resto, amb_.VarGlob->Chiavi().Pec);
        } else {
            indecifrabili_.push_back(58);
            pecPswrd_ = std::string(Indecifrabile);
        }
    } else if (!pw.empty()) {
        const std::string chiaro = Decifra(58, pw);
        if (chiaro != Indecifrabile) {
            // When the value differs from the field, the setter also rewrites row 58 with the
            // prefix, and the next load takes the first branch.
            SetPecPSWRD(chiaro);
        } else {
            pecPswrd_ = chiaro;
        }
    }

    // One warning for all the rows: 3 and 58 give "righe 3, 58".
    if (!indecifrabili_.empty()) {
        std::string righe;
        for (int id : indecifrabili_)
            righe += (righe.empty() ? "" : ", ") + std::to_string(id);
        Avvisa(amb_.Avviso, "Dati azienda indecifrabili (righe " + righe + ")");
    }

    // An object opened just to choose the year leaves the company name in the settings alone.
    if (!selezioneAnno_)
        AllineaNomeAzienda();
}

void TDatiAzienda::AllineaNomeAzienda() {
    TVarGlob& g = *amb_.VarGlob;
    // Only the first company is aligned, and only while the settings point at cdDati.
    if (g.CartellaDati() != cdDati || !PrimaAzienda(g))
        return;
    // The name is compared first, so an unchanged one causes no write at every opening.
    if (g.leggiAzienda(1) != RAG_SOC_)
        g.ScriviAzienda(1, RAG_SOC_);
}

// ---- Setters ----------------------------------------------------------------------------

void TDatiAzienda::ImpostaCifrato(int id, std::string& campo, const std::string& nuovo) {
    // the date editor's empty date clears the enrolment date
    const std::string v = id == 42 && nuovo == "-700000" ? std::string() : nuovo;
    // An unchanged value writes nothing and opens no transaction.
    if (v == campo)
        return;
    campo = v;
    if (!testC_)
        return;
    // the tag and the value are written together
    auto scrivi = [&] {
        // SetTIPO_KRYPT skips a tag that is already "new", so after the first change only the
        // value's row is written.
        SetTIPO_KRYPT("new");
        ScriviDato(id, CifraTesto(v, amb_.VarGlob->Chiavi().Azienda));
    };
    // Inside a caller's transaction the two writes join it, and the caller decides on the commit.
    // Otherwise they get their own, whose Commit is reached only when both succeeded.
    if (conn_.InTransaction()) {
        scrivi();
    } else {
        TTransazioneDati t(conn_);
        scrivi();
        t.Commit();
    }
    // A change of row 0 in the first company also goes to entry 1 of the settings' list, the one
    // AllineaNomeAzienda compares at load.
    if (id == 0 && PrimaAzienda(*amb_.VarGlob))
        amb_.VarGlob->ScriviAzienda(1, v);
}

#define ZEL_AZ_T(id, nome) \
    void TDatiAzienda::Set##nome(const std::string& v) { ImpostaCifrato(id, nome##_, v); }
// Expands to one setter for each text field in the list.
ZEL_AZ_TESTI(ZEL_AZ_T)
#undef ZEL_AZ_T

#define ZEL_AZ_N(id, nome, def)                           \
    void TDatiAzienda::Set##nome(int v) {                 \
        if (v == nome##_)                                 \
            return;                                       \
        std::string t = std::to_string(nome##_);          \
        ImpostaCifrato(id, t, std::to_string(v));         \
        nome##_ = v;                                      \
    }
ZEL_AZ_NUMERI(ZEL_AZ_N)
#undef ZEL_AZ_N

void TDatiAzienda::SetCOD_SIA(const std::string& v) {
    if (v == codSia_)
        return;
    codSia_ = v;
    // Plain text, so neither the cipher nor the tag in row 33 is involved.
    ScriviDato(26, v);
}

void TDatiAzienda::SetBANCA_RIBA(const std::string& v) {
    // Empty and "0" mean the same, so setting an empty text over "0" writes nothing.
    const std::string valore = v.empty() ? "0" : v;
    if (valore == bancaRiba_)
        return;
    bancaRiba_ = valore;
    ScriviDato(28, valore);
}

void TDatiAzienda::SetTIPO_KRYPT(const std::string& v) {
    // ImpostaCifrato calls this at each change and relies on this return to avoid rewriting row
    // 33.
    if (v == tipoKrypt_)
        return;
    tipoKrypt_ = v;
    ScriviDato(33, v);
}

void TDatiAzienda::SetPecPSWRD(const std::string& v) {
    if (v == pecPswrd_)
        return;
    pecPswrd_ = v;
    // An empty password is stored as an empty row without the prefix, which CaricaDati takes as no
    // password at all.
    ScriviDato(58, v.empty() ? std::string() : std::string(PrefissoPec) + CifraTesto(v, amb_.VarGlob->Chiavi().Pec));
}

// ---- Rows of VARIE --------------------------------------------------------------------------

bool TDatiAzienda::NuovaInstallazione() {
    // Both rows must be blank. The stored text is tested as it is, so no deciphering is needed.
    return zel::Trim(LeggiDato(0)).empty() && zel::Trim(LeggiDato(10)).empty();
}

std::string TDatiAzienda::IEs() {
    if (!testC_)
        return std::string(DataNonDefinita);
    const std::string v = LeggiVarie(AppInizioEsercizio);
    // A missing start date and a missing connection give the same result.
    return v.empty() ? std::string(DataNonDefinita) : v;
}

void TDatiAzienda::SetIEs(const std::string& v) { ScriviRigaApp(q_, AppInizioEsercizio, v); }

std::string TDatiAzienda::FEs() {
    if (!testC_)
        return std::string(DataNonDefinita);
    // Unlike the start date, the end is not read straight from its row but through
    // FineEsercizioApp.
    const std::string fine = FineEsercizioApp(q_);
    return fine.empty() ? std::string(DataNonDefinita) : fine;
}

void TDatiAzienda::SetFEs(const std::string& v) { ScriviRigaApp(q_, AppFineEsercizio, v); }

int TDatiAzienda::VersioneDb() {
    // 999 is also the answer for a version that is no number, so it must not be taken as a stored
    // version.
    if (!testC_)
        return 999;
    const std::string v = LeggiVarie(AppVersioneDb);
    try {
        return zel::StrToInt(zel::Trim(v));
    } catch (const std::exception&) {
        Avvisa(amb_.Avviso, "Versione Db: " + v);
        return 999;
    }
}

}  // namespace zelvora
