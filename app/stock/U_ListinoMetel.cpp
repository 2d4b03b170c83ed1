/*
 * Reads a fixed-column price list into rows and then matches those rows to existing items.
 * LeggiFileMetel loads the bytes and hands them to LeggiListinoMetel, which splits them into
 * lines, checks the header and cuts the other lines into fields; a line ends up in Righe or in
 * Errori, not in both. Reading needs no database: the rows come back with ID at 0, and
 * CercaArticoliMetel fills it in a second pass inside the caller's transaction.
 */
#include "app/stock/U_ListinoMetel.h"

#include <fstream>
#include <sstream>

#include "app/core/U_FunzioniGlobali.h"
#include "platform/core/DateTime.h"
#include "platform/core/Encoding.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {

// Columns `da`..`a` (from 1, both included) of the line's bytes; what is there
// when the line is shorter.
std::string_view Colonne(std::string_view linea, std::size_t da, std::size_t a) {
    // After this guard da - 1 is a valid start. Columns 98 to 108 of a 100-byte line give the 3
    // bytes that exist: 100 - 98 + 1.
    if (linea.size() < da) return {};
    return linea.substr(da - 1, std::min(a, linea.size()) - da + 1);
}

std::string Campo(std::string_view linea, std::size_t da, std::size_t a) {
    return zel::Cp1252ToUtf8(Colonne(linea, da, a));
}

bool Cifre(std::string_view s) {
    // The loop alone would accept an empty text, and std::stoll throws on one.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<long long> Intero(std::string_view s) {
    const std::string t = zel::Trim(s);
    // Fifteen digits fit a long long, so std::stoll cannot go out of range. A sign or an inner
    // blank fails the digit test.
    if (!Cifre(t) || t.size() > 15) return std::nullopt;
    return std::stoll(t);
}

std::optional<std::string> DataMetel(std::string_view s) {
    // The digits are year, month and day: 20240315 splits into 2024, 3 and 15. A date that does
    // not exist, such as 20240231, gives no value.
    if (s.size() != 8 || !Cifre(s)) return std::nullopt;
    zel::TDateTime d;
    if (!zel::TryEncodeDate(std::stoi(std::string(s.substr(0, 4))), std::stoi(std::string(s.substr(4, 2))),
                            std::stoi(std::string(s.substr(6, 2))), d))
        return std::nullopt;
    return zel::DateToStr(d);
}

}  // namespace

std::optional<zel::Currency> PrezzoMetel(std::string_view prezzo, std::string_view moltiplicatore, int decimali) {
    const auto intera = Intero(Colonne(prezzo, 1, 9));
    const std::string c = zel::Trim(Colonne(prezzo, 10, 11));
    const auto m = Intero(moltiplicatore);
    if (!intera || !Cifre(c) || !m || *m == 0) return std::nullopt;
    // A single digit left by the trim counts as tenths: whole part 12 with cents "5 " gives 1200 +
    // 50 = 1250, with "05" it gives 1205.
    const long long centesimi = *intera * 100 + std::stoll(c) * (c.size() == 1 ? 10 : 1);
    // Multiplier 1 stays in integers and ignores decimali. With 100, a price of 12.50 becomes 1250
    // / (100 * 100) = 0.125 before rounding.
    if (*m == 1) return zel::Currency::FromRaw(centesimi * (zel::Currency::Scale / 100));
    return ArrotondaImporto(static_cast<long double>(centesimi) / (100.0L * static_cast<long double>(*m)), decimali);
}

TListinoMetel LeggiListinoMetel(std::string_view dati, bool noAcquisto, int decimali,
                                const std::function<void(int, int)>& avanzamento) {
    std::vector<std::string_view> linee;
    for (std::size_t i = 0; i <= dati.size();) {
        std::size_t f = dati.find('\n', i);
        if (f == std::string_view::npos) f = dati.size();
        std::string_view l = dati.substr(i, f - i);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        // Empty lines in the middle are kept, so n still matches the file's numbering; the empty
        // piece after a final line feed is not a line.
        if (f < dati.size() || !l.empty()) linee.push_back(l);
        i = f + 1;
    }
    if (linee.empty() || zel::Trim(Campo(linee[0], 1, 20)) != "LISTINO METEL")
        throw EListinoMetel("Il file scelto non è un Listino Metel");
    TListinoMetel r;
    const int totale = static_cast<int>(linee.size()) - 1;
    for (int n = 1; n <= totale; ++n) {
        const std::string_view l = linee[static_cast<std::size_t>(n)];
        const std::string_view molt = Colonne(l, 120, 125);
        const auto acq = PrezzoMetel(Colonne(l, 98, 108), molt, decimali);
        const auto pub = PrezzoMetel(Colonne(l, 109, 119), molt, decimali);
        const auto imballo = Intero(Colonne(l, 76, 80));
        const auto data = DataMetel(Colonne(l, 134, 141));
        // One unreadable field rejects the whole line, the purchase price included even when
        // noAcquisto would drop it.
        if (!acq || !pub || !imballo || !data) {
            r.Errori.push_back(std::to_string(n) + " -> " + zel::Cp1252ToUtf8(l));
        } else {
            TRigaMetel g;
            g.Linea = n;
            g.MARCA = Campo(l, 1, 3);
            g.CodFor = zel::Trim(Campo(l, 4, 19));
            g.CodNum = zel::Trim(Campo(l, 20, 32));
            // Thirteen zeros stand for no code. Cleared, the row skips the search by CODN and goes
            // on to the supplier code.
            if (g.CodNum == "0000000000000") g.CodNum.clear();
            g.Articolo = zel::Trim(Campo(l, 33, 75));
            g.Imballo = zel::Currency::FromInt(*imballo);
            if (!noAcquisto) g.PzzoAcq = *acq;
            g.Lis1 = *pub;
            g.Um = zel::Trim(Campo(l, 129, 131));
            g.CHAR3 = *data;
            g.CHAR1 = zel::Trim(Campo(l, 142, 159));
            g.CHAR2 = zel::Trim(Campo(l, 160, 177));
            r.Righe.push_back(std::move(g));
        }
        if (avanzamento) avanzamento(n, totale);
    }
    return r;
}

TListinoMetel LeggiFileMetel(const std::filesystem::path& file, bool noAcquisto, int decimali,
                                const std::function<void(int, int)>& avanzamento) {
    std::error_code ec;
    const std::uintmax_t dim = std::filesystem::file_size(file, ec);
    if (ec) throw EListinoMetel("Impossibile leggere il file " + file.string() + ": " + ec.message());
    if (dim > kMaxListinoMetel) throw EListinoMetel("Il file " + file.string() + " è troppo grande (oltre 256 MB)");
    // Binary mode keeps the bytes as they are, since the columns are counted on them.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw EListinoMetel("Impossibile aprire il file " + file.string());
    std::ostringstream s;
    s << in.rdbuf();
    // The lines are views into this string, so it must outlive the call; the rows returned hold
    // their own copies.
    const std::string dati = s.str();
    return LeggiListinoMetel(std::string_view(dati), noAcquisto, decimali, avanzamento);
}

int TrovaAAA(zel::db::Transaction& tr, std::string_view codice) {
    if (codice.empty()) return 0;
    // The first by key among the code's few items, sorted ("+ 0"): walking the key's
    // index in its order to find it would read every item, for every row of a list.
    zel::db::Statement st(tr,
                          "Select First 1 ID_AAA From AAA Where CODN = :C And Coalesce(D, 0) = 0 Order By ID_AAA + 0");
    st.Set("C", codice);
    return st.Next() ? st.GetInt(0) : 0;
}

void CercaArticoliMetel(zel::db::Transaction& tr, std::vector<TRigaMetel>& righe) {
    for (TRigaMetel& r : righe) {
        // ID, D and Del are set afresh here, so the search can be run again on the same rows.
        r.ID = TrovaAAA(tr, r.CodNum);
        r.D = r.ID != 0;
        r.Del = false;
        if (r.D || r.CodFor.empty()) continue;
        // From the supplier code's rows to their item by its key: joined, the
        // optimiser may read every item for each row.
        zel::db::Statement st(tr,
                              "Select First 1 F.ID_AAA From AAA_FOR F Where F.CODF = :C And Exists (Select 1 From AAA A "
                              "Where A.ID_AAA = F.ID_AAA And Coalesce(A.D, 0) = 0) Order By F.ID_AAA_FOR + 0");
        st.Set("C", r.CodFor);
        if (st.Next()) {
            r.ID = st.GetInt(0);
            r.D = true;
        }
    }
}

}  // namespace zelvora
