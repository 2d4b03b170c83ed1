/*
 * Turns .xls, .xlsx, .ods and delimited text into one form, rows of text cells. The path overload
 * of LeggiFoglio chooses by extension: .xls goes to FreeXL straight from disk, the others are read
 * into memory first. Zipped formats are unpacked and streamed through an XML handler; these
 * handlers and the delimited reader feed a TRaccolta, which counts rows, cells and text before
 * storing them. Numbers and dates pass through Numero and DataIso, so the formats agree on how a
 * value is written. Problems found on the way are thrown as EFoglio with a message for the user.
 */
#include "app/records/U_FoglioDati.h"

#include <archive.h>
#include <archive_entry.h>
#include <freexl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>

#include "app/records/internal/FoglioXml.h"
#include "platform/core/DateTime.h"
#include "platform/core/Encoding.h"
#include "platform/core/Text.h"
#include "platform/xml/OutsideXml.h"

namespace zelvora {

namespace {

// A file, and each part read out of a zipped one.
constexpr std::size_t kMaxVoce = 256u << 20;
// The text a sheet may hold in all, and in one cell (a spreadsheet's own limit).
constexpr std::size_t kMaxTestoFoglio = 128u << 20;
constexpr std::size_t kMaxTestoCella = 32767;

// A number cell as an Italian sheet shows it and as amounts are typed: decimal
// comma, no grouping, no exponent below 1 ("2,125", "0,00001"). With a point, the
// importers' typed-number reading would take "2.125" for 2125.
std::string Numero(double v) {
    // Whole values lose their decimals (5.0 gives "5"). The 1e15 bound keeps the cast within long
    // long and sends infinities to the general form below.
    if (std::floor(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    // Ten significant digits hide binary noise: 0.1 + 0.2 comes out as "0.3", and the point
    // becomes a comma further down.
    std::string t = zel::FloatToText(v, std::chars_format::general, 10);
    // The general form writes 0.00001 as "1e-05". It is redone with 15 fixed decimals,
    // "0.000010000000000", and the trailing zeros are cut to leave "0.00001".
    if (std::isfinite(v) && std::fabs(v) < 1 && t.find('e') != std::string::npos) {
        t = zel::FloatToText(v, std::chars_format::fixed, 15);
        while (t.back() == '0') t.pop_back();
    }
    // A large value still in exponent form, such as "1.5e+20", keeps its point.
    if (t.find('e') == std::string::npos) std::replace(t.begin(), t.end(), '.', ',');
    return t;
}

// "2026-03-01" (or with a time) as the program writes dates.
std::string DataIso(const std::string& s) {
    int y = 0, m = 0, d = 0;
    // What follows the day is ignored, so "2026-03-01T10:30:00" loses its time. Text that does not
    // start with a real calendar date is returned unchanged.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d", &y, &m, &d) == 3 && zel::IsValidDate(y, m, d))
        return zel::DateToStr(zel::EncodeDate(y, m, d));
    return s;
}

// A reference as a message shows it (a crafted one may be long).
std::string Breve(std::string_view s) { return s.size() > 24 ? std::string(s.substr(0, 24)) + "..." : std::string(s); }

// Digits as a count, stopping past `limite` (so a huge number cannot overflow).
std::optional<std::size_t> Conteggio(std::string_view s, std::size_t limite) {
    if (s.empty()) return std::nullopt;
    std::size_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
        // Past the limit the result is `limite` + 1 whatever the digits: "5000" with a limit of
        // 1000 gives 1001. Callers can thus tell "too many" from "not a number", which gives
        // nothing.
        if (n > limite) return limite + 1;
    }
    return n;
}

// The sheet being filled. Every row and cell asked for is counted against the
// bounds before anything is allocated for it; empty rows wait until a row with
// values follows (trailing ones never take room).
class TRaccolta {
public:
    // `nome` opens the error messages, so it should say which file or text is being read.
    explicit TRaccolta(std::string nome) : nome_(std::move(nome)) {}

    // The number (from 1) of the row being filled.
    std::size_t NumeroRiga() const { return f_.size() + vuote_ + 1; }
    // The row element says which row it is: the rows between are empty. A number
    // that goes back is taken as the next row.
    void InizioRiga(std::optional<std::size_t> numero) {
        riga_.clear();
        if (!numero || *numero <= NumeroRiga()) return;
        ControllaRiga(*numero);
        // With two rows stored and none waiting, the current row is 3. A row marked 6 adds 6 - 3 =
        // 3 empty rows, after which NumeroRiga gives 6.
        vuote_ += *numero - NumeroRiga();
    }
    // `ripetizioni` copies of `v` from column `col` (from 0) of the current row.
    void Cella(std::size_t col, std::string v, std::size_t ripetizioni = 1) {
        // The first test guarantees that the subtraction in the second cannot wrap, and comparing
        // this way avoids adding two large numbers.
        if (col >= kMaxColonneFoglio || ripetizioni > kMaxColonneFoglio - col)
            throw EFoglio(nome_ + ": la cella " + NomeCella(std::min(col, kMaxColonneFoglio), NumeroRiga()) +
                          " è oltre l'ultima colonna di un foglio (XFD)");
        if (v.size() > kMaxTestoCella)
            throw EFoglio(nome_ + ": la cella " + NomeCella(col, NumeroRiga()) + " ha un testo di oltre " +
                          std::to_string(kMaxTestoCella) + " caratteri");
        const std::size_t fine = col + ripetizioni;
        // Only cells beyond the row's present end are new. In a row of 3 cells, a value at column
        // 5 counts 3 more: the two blanks in between and itself. Counting comes before the resize
        // so that the bound acts before memory is taken.
        Conta(fine > riga_.size() ? fine - riga_.size() : 0, v.size() * ripetizioni, col);
        if (fine > riga_.size()) riga_.resize(fine);
        for (std::size_t i = col; i < fine; ++i) riga_[i] = v;
    }
    // Ends the current row, repeated `ripetizioni` times.
    void FineRiga(std::size_t ripetizioni = 1) {
        // A larger repeat count is cut to one past the row limit: still too many, but small enough
        // for the sums and products below not to overflow.
        if (ripetizioni > kMaxRigheFoglio) ripetizioni = kMaxRigheFoglio + 1;
        // The row is empty only if Cella was not called for it. A cell holding empty text still
        // gives the row a width, and such a row is stored.
        if (riga_.empty()) {
            vuote_ += ripetizioni;
            if (vuote_ > kMaxRigheFoglio) vuote_ = kMaxRigheFoglio + 1;  // only an error if a value follows
            return;
        }
        // Checks the last copy: 5 rows stored and 2 waiting make this row 8, and three copies end
        // at row 10.
        ControllaRiga(NumeroRiga() + ripetizioni - 1);
        // The first copy was counted cell by cell; the empty rows before it take one cell each.
        const std::size_t per = riga_.size(), liberi = kMaxCelleFoglio - celle_;
        // Example: 10 cells free, 2 empty rows waiting, a row of 3 cells repeated 5 times. The
        // need is 2 + 3 × 4 = 14. After the empty rows 8 cells remain, so 2 further copies fit
        // (`copie`) and 8 % 3 = 2 points at column C of the row after them, which the message
        // names.
        if (vuote_ + per * (ripetizioni - 1) > liberi) {
            // The first cell past the bound: in the empty rows, or in the copy that does not fit.
            const std::size_t copie = liberi >= vuote_ ? (liberi - vuote_) / per : 0;
            throw EFoglio(nome_ + ": il foglio supera " + std::to_string(kMaxCelleFoglio) + " celle alla cella " +
                          (liberi < vuote_ ? NomeCella(0, f_.size() + liberi + 1)
                                           : NomeCella((liberi - vuote_) % per, NumeroRiga() + copie + 1)));
        }
        std::size_t testo = 0;
        for (const std::string& s : riga_) testo += s.size();
        // Cella has already counted the first copy, so its cells and text are left out here. This
        // can still throw on the text bound, before the rows are laid out.
        Conta(vuote_ + per * (ripetizioni - 1), testo * (ripetizioni - 1), 0);
        // The waiting empty rows become real ones with no cells, so row positions match the sheet.
        f_.resize(f_.size() + vuote_);
        vuote_ = 0;
        // Copies go in first and the original is moved in last; moving it earlier would leave
        // nothing to copy.
        for (std::size_t i = 1; i < ripetizioni; ++i) f_.push_back(riga_);
        f_.push_back(std::move(riga_));
        riga_.clear();
    }
    // Callable only on an expiring object, because it gives the rows away. Empty rows still
    // waiting in `vuote_` are dropped here.
    TFoglio Foglio() && { return std::move(f_); }

private:
    void ControllaRiga(std::size_t numero) const {
        if (numero > kMaxRigheFoglio)
            throw EFoglio(nome_ + ": la riga " + std::to_string(numero) + " è oltre l'ultima di un foglio (" +
                          std::to_string(kMaxRigheFoglio) + ")");
    }
    void Conta(std::size_t celle, std::size_t testo, std::size_t col) {
        // The counters grow only after both tests pass, so neither exceeds its bound and these
        // subtractions cannot wrap.
        if (celle > kMaxCelleFoglio - celle_)
            throw EFoglio(nome_ + ": il foglio supera " + std::to_string(kMaxCelleFoglio) + " celle alla cella " +
                          NomeCella(col, NumeroRiga()));
        if (testo > kMaxTestoFoglio - testo_)
            throw EFoglio(nome_ + ": il foglio supera " + std::to_string(kMaxTestoFoglio >> 20) +
                          " MB di testo alla cella " + NomeCella(col, NumeroRiga()));
        celle_ += celle;
        testo_ += testo;
    }
    std::string nome_;
    TFoglio f_;
    std::vector<std::string> riga_;
    // `vuote_` is the number of empty rows not yet in `f_`. They enter `celle_`, one cell each,
    // only when a row with values follows them.
    std::size_t vuote_ = 0, celle_ = 0, testo_ = 0;
};

std::string ErroreArchivio(archive* a) {
    // libarchive returns null when it has no message, and a std::string cannot be built from null.
    const char* e = archive_error_string(a);
    return e ? e : "errore sconosciuto";
}

// The entries of a zip archive by name (only those asked for).
std::map<std::string, std::string> VociZip(std::string_view dati, const std::string& nome,
                                           const std::vector<std::string>& nomi) {
    std::map<std::string, std::string> voci;
    // The smart pointer releases the archive on the throwing paths too.
    std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    if (archive_read_open_memory(a.get(), dati.data(), dati.size()) != ARCHIVE_OK)
        throw EFoglio("File " + nome + " non leggibile: " + ErroreArchivio(a.get()));
    archive_entry* e = nullptr;
    int esito = ARCHIVE_OK;
    while ((esito = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
        const char* percorso = archive_entry_pathname(e);
        const std::string voce = percorso ? percorso : "";
        bool voluta = false;
        for (const std::string& n : nomi) voluta = voluta || n == voce;
        if (!voluta) continue;
        std::string letti;
        char buf[1 << 16];
        la_ssize_t n = 0;
        while ((n = archive_read_data(a.get(), buf, sizeof buf)) > 0) {
            letti.append(buf, static_cast<std::size_t>(n));
            // The bound is applied to the bytes actually unpacked, after each block of at most 64
            // KiB, so an entry is stopped no more than one block past it.
            if (letti.size() > kMaxVoce) throw EFoglio("File " + nome + ": " + voce + " troppo grande");
        }
        if (n < 0) throw EFoglio("File " + nome + " danneggiato: " + ErroreArchivio(a.get()));
        // If the archive holds the same name twice, the later entry replaces the earlier.
        voci[voce] = std::move(letti);
    }
    // Stopping before the end matters only while a requested entry is missing. If the archive was
    // read to its end, an absent entry is simply not in the map and the caller decides whether it
    // can do without it.
    if (esito != ARCHIVE_EOF && voci.size() < nomi.size())
        throw EFoglio("File " + nome + " danneggiato: " + ErroreArchivio(a.get()));
    return voci;
}

// The column (from 0) of a cell reference "AB12"; nothing when it has no letters.
std::optional<std::size_t> ColonnaCella(std::string_view ref, const std::string& nome) {
    std::size_t c = 0, lettere = 0;
    for (char ch : ref) {
        if (ch < 'A' || ch > 'Z') break;
        // Letters count in base 26 with A as 1: "AB12" gives 1, then 1 × 26 + 2 = 28, and 27 is
        // returned as the column from 0. The limit is tested at each letter, so a long run of
        // letters cannot overflow.
        c = c * 26 + static_cast<std::size_t>(ch - 'A' + 1);
        if (c > kMaxColonneFoglio)
            throw EFoglio(nome + ": la cella " + Breve(ref) + " è oltre l'ultima colonna di un foglio (XFD)");
        ++lettere;
    }
    if (lettere == 0) return std::nullopt;
    return c - 1;
}

// xl/sharedStrings.xml: the texts of <si>, phonetic guides (<rPh>) left out.
class TCondivise : public zel::xml::OutsideXmlHandler {
public:
    // A cell refers to a text by its position here, so an empty <si> must still add an entry or
    // the later indexes would shift.
    std::vector<std::string> testi;
    void StartElement(const zel::xml::OutsideXmlElement& e) override {
        if (e.Name == "si") {
            dentro_ = true;
            corrente_.clear();
        } else if (e.Name == "rPh") {
            ++fonetica_;
        } else if (e.Name == "t" && dentro_ && fonetica_ == 0) {
            // A formatted text is split over several <t> in one <si>; their pieces are joined in
            // `corrente_`.
            testo_ = true;
        }
    }
    void EndElement(std::string_view nome, std::string_view) override {
        if (nome == "si" && dentro_) {
            testi.push_back(std::move(corrente_));
            corrente_.clear();
            dentro_ = false;
        } else if (nome == "rPh" && fonetica_ > 0) {
            --fonetica_;
        } else if (nome == "t") {
            testo_ = false;
        }
    }
    void Characters(std::string_view t) override {
        // Growth stops once the text is past the cell limit, leaving it too long on purpose: Cella
        // refuses it if a cell uses it, and an unused one raises nothing.
        if (testo_ && corrente_.size() <= kMaxTestoCella) corrente_ += t;
    }

private:
    bool dentro_ = false, testo_ = false;
    int fonetica_ = 0;
    std::string corrente_;
};

// xl/worksheets/sheet1.xml: <sheetData><row r><c r t><v>|<is><t>.
class TFoglioXlsx : public zel::xml::OutsideXmlHandler {
public:
    TFoglioXlsx(const std::vector<std::string>& condivise, const std::string& nome)
        : condivise_(condivise), nome_(nome), r_(nome) {}
    TRaccolta& Raccolta() { return r_; }

    void StartElement(const zel::xml::OutsideXmlElement& e) override {
        if (e.Name == "sheetData") {
            dati_ = true;
        } else if (dati_ && e.Name == "row") {
            riga_ = true;
            prossima_ = 0;
            const auto numero = Conteggio(e.Attr("r"), kMaxRigheFoglio);
            // An empty optional compares as less than any number, so a row without a usable `r`
            // passes and InizioRiga takes it as the next one.
            if (numero > kMaxRigheFoglio)
                throw EFoglio(nome_ + ": la riga " + Breve(e.Attr("r")) + " è oltre l'ultima di un foglio (" +
                              std::to_string(kMaxRigheFoglio) + ")");
            r_.InizioRiga(numero);
        } else if (riga_ && e.Name == "c") {
            cella_ = true;
            tipo_ = e.Attr("t");
            valore_.clear();
            inline_.clear();
            const std::string_view ref = e.Attr("r");
            const auto col = ColonnaCella(ref, nome_);
            if (!col && !ref.empty())
                throw EFoglio(nome_ + ": riferimento di cella non valido: " + Breve(ref));
            // A cell without a reference goes right after the previous one, whose end set
            // `prossima_`.
            col_ = col.value_or(prossima_);
        } else if (cella_ && e.Name == "v") {
            v_ = true;
        } else if (cella_ && e.Name == "rPh") {
            ++fonetica_;
        } else if (cella_ && e.Name == "t" && fonetica_ == 0) {
            t_ = true;
        }
    }
    void EndElement(std::string_view nome, std::string_view) override {
        if (nome == "sheetData") {
            dati_ = false;
        } else if (nome == "row" && riga_) {
            riga_ = false;
            r_.FineRiga();
        } else if (nome == "c" && cella_) {
            cella_ = false;
            std::string v = Valore();
            // An empty cell is not handed over; it only moves `prossima_`. If a value follows in
            // the row, Cella fills the gap with blanks.
            if (!v.empty()) r_.Cella(col_, std::move(v));
            prossima_ = col_ + 1;
        } else if (nome == "v") {
            v_ = false;
        } else if (nome == "rPh" && fonetica_ > 0) {
            --fonetica_;
        } else if (nome == "t") {
            t_ = false;
        }
    }
    void Characters(std::string_view t) override {
        // Text outside <v> and <t> is ignored. The parser may deliver one text in several pieces,
        // so they are appended and the limit is tested at each.
        std::string* dove = v_ ? &valore_ : t_ && fonetica_ == 0 ? &inline_ : nullptr;
        if (!dove) return;
        if (dove->size() + t.size() > kMaxTestoCella)
            throw EFoglio(nome_ + ": la cella " + NomeCella(col_, r_.NumeroRiga()) + " ha un testo di oltre " +
                          std::to_string(kMaxTestoCella) + " caratteri");
        *dove += t;
    }

private:
    std::string Valore() const {
        if (tipo_ == "inlineStr") return inline_;
        if (tipo_ == "s") {
            const auto i = Conteggio(zel::Trim(valore_), condivise_.size());
            // An index that is unreadable or beyond the shared texts gives an empty cell rather
            // than an error.
            return i && *i < condivise_.size() ? condivise_[*i] : std::string();
        }
        if (tipo_.empty() || tipo_ == "n") {
            double d = 0;
            // The file writes numbers with a point whatever the user's settings, hence the
            // explicit separator. Text that does not parse falls through and is kept as it stands.
            if (zel::TryStrToFloat(valore_, d, '.')) return Numero(d);
        }
        if (tipo_ == "d") return DataIso(valore_);
        // Other types come as stored, so a true boolean shows as "1".
        return valore_;
    }
    // A reference, not a copy: the shared texts must outlive this handler.
    const std::vector<std::string>& condivise_;
    std::string nome_;
    TRaccolta r_;
    bool dati_ = false, riga_ = false, cella_ = false, v_ = false, t_ = false;
    int fonetica_ = 0;
    std::size_t col_ = 0, prossima_ = 0;
    std::string tipo_, valore_, inline_;
};

// A document may bind any prefix to these namespaces, so tables, text elements and attributes are
// matched by the full name.
constexpr std::string_view kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";

// content.xml of an .ods: the rows of the first table; repeated rows and cells
// are counted before they are laid out, and empty ones at the end take no room.
class TFoglioOds : public zel::xml::OutsideXmlHandler {
public:
    explicit TFoglioOds(const std::string& nome) : nome_(nome), r_(nome) {}
    TRaccolta& Raccolta() { return r_; }

    void StartElement(const zel::xml::OutsideXmlElement& e) override {
        // Counted for each element before any early return, because EndElement takes one off for
        // each. Cells and paragraphs are recognised at their end by this depth.
        ++profondita_;
        if (e.Name == "table" && e.Namespace == kTable) {
            // `tabelle_` is 1 directly inside the first table and higher inside a nested one,
            // whose content is skipped by the test for 1 below. Once the first table closes,
            // `finita_` keeps later ones out.
            if (tabelle_ > 0) ++tabelle_;  // a table inside the first one
            else if (!finita_) tabelle_ = 1;
            return;
        }
        if (tabelle_ != 1) return;
        if (e.Name == "table-row") {
            riga_ = true;
            col_ = 0;
            ripetiRighe_ = Ripetizioni(e.Attr("number-rows-repeated", kTable), kMaxRigheFoglio);
            // Rows carry no number in this format, only repeat counts, so position follows from
            // order.
            r_.InizioRiga(std::nullopt);
        } else if (riga_ && (e.Name == "table-cell" || e.Name == "covered-table-cell")) {
            // Cells hidden under a merged one are handled like the others, since they too occupy a
            // column.
            cella_ = profondita_;
            paragrafi_ = 0;
            testo_.clear();
            ripetiCelle_ = Ripetizioni(e.Attr("number-columns-repeated", kTable), kMaxColonneFoglio);
            const std::string_view tipo = e.Attr("value-type", kOffice);
            double d = 0;
            // The stored value wins over the displayed text: a percentage shown as 22% with value
            // 0.22 becomes "0,22". If the value cannot be read, or for other types, the
            // paragraphs' text is used.
            if ((tipo == "float" || tipo == "currency" || tipo == "percentage") &&
                zel::TryStrToFloat(e.Attr("value", kOffice), d, '.'))
                valore_ = Numero(d);
            else if (tipo == "date")
                valore_ = DataIso(std::string(e.Attr("date-value", kOffice)));
            else
                valore_.reset();
        } else if (cella_ && e.Namespace == kText) {
            // Only paragraphs directly under the cell count, which leaves out those of a cell's
            // comment, one level deeper. Several paragraphs are joined with a line break.
            if (e.Name == "p" && profondita_ == cella_ + 1) {
                if (paragrafi_++ > 0) Aggiungi("\n");
                paragrafo_ = profondita_;
            } else if (paragrafo_ && e.Name == "s") {
                // The format collapses runs of spaces and writes them as an element with a count:
                // c="3" gives three spaces, no count gives one.
                Aggiungi(std::string(Ripetizioni(e.Attr("c", kText), 1000), ' '));
            } else if (paragrafo_ && e.Name == "tab") {
                Aggiungi("\t");
            } else if (paragrafo_ && e.Name == "line-break") {
                Aggiungi("\n");
            }
        }
    }
    void EndElement(std::string_view nome, std::string_view ns) override {
        const std::size_t profondita = profondita_--;
        if (nome == "table" && ns == kTable && tabelle_ > 0) {
            if (--tabelle_ == 0) finita_ = true;
            return;
        }
        if (tabelle_ != 1) return;
        // Zero means "not inside one" and never equals the depth of a closing element, which is at
        // least 1.
        if (profondita == paragrafo_) {
            paragrafo_ = 0;
        } else if (profondita == cella_) {
            cella_ = 0;
            std::string v = valore_ ? *valore_ : std::move(testo_);
            // Empty cells only move the column: they take room when a value follows.
            if (!v.empty()) r_.Cella(col_, std::move(v), ripetiCelle_);
            // Capped one past the last column, so long runs of empty padding neither overflow nor
            // fail; Cella complains only if a value comes after them.
            col_ = std::min(col_ + ripetiCelle_, kMaxColonneFoglio + 1);
        } else if (nome == "table-row" && riga_) {
            riga_ = false;
            r_.FineRiga(ripetiRighe_);
        }
    }
    void Characters(std::string_view t) override {
        if (paragrafo_) Aggiungi(t);
    }

private:
    static std::size_t Ripetizioni(std::string_view a, std::size_t limite) {
        const auto n = Conteggio(a, limite);
        // A missing, unreadable or zero count means one. A count over the limit comes back as
        // `limite` + 1, which the callers' bounds then deal with.
        return n && *n > 0 ? *n : 1;
    }
    void Aggiungi(std::string_view t) {
        if (testo_.size() + t.size() > kMaxTestoCella)
            throw EFoglio(nome_ + ": la cella " + NomeCella(std::min(col_, kMaxColonneFoglio), r_.NumeroRiga()) +
                          " ha un testo di oltre " + std::to_string(kMaxTestoCella) + " caratteri");
        testo_ += t;
    }
    std::string nome_;
    TRaccolta r_;
    std::size_t profondita_ = 0, cella_ = 0, paragrafo_ = 0;
    int tabelle_ = 0;
    bool finita_ = false, riga_ = false;
    std::size_t col_ = 0, ripetiRighe_ = 1, ripetiCelle_ = 1;
    int paragrafi_ = 0;
    std::string testo_;
    std::optional<std::string> valore_;
};

struct XlsChiudi {
    void operator()(const void* h) const noexcept { freexl_close(h); }
};

// The sheet named `foglio` (without regard to case; empty: the first one).
TFoglio LeggiXls(const std::filesystem::path& file, std::string_view foglio = {}) {
    const std::string nome = file.filename().string();
    const void* h = nullptr;
    if (freexl_open(file.c_str(), &h) != FREEXL_OK) {
        // The handle has no owner yet at this point, so a failed open must close it by hand.
        if (h) freexl_close(h);
        throw EFoglio("File " + nome + " non leggibile come foglio .xls");
    }
    std::unique_ptr<const void, XlsChiudi> handle(h);
    unsigned short indice = 0;
    if (!foglio.empty()) {
        unsigned int fogli = 0;
        // An unreadable sheet count is taken as none, which ends in the "manca il foglio" message.
        if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &fogli) != FREEXL_OK) fogli = 0;
        bool trovato = false;
        for (unsigned short i = 0; i < fogli && !trovato; ++i) {
            const char* n = nullptr;
            // The first name that matches, with outer spaces and case ignored, is taken.
            if (freexl_get_worksheet_name(h, i, &n) == FREEXL_OK && n &&
                zel::UpperCase(zel::Trim(n)) == zel::UpperCase(zel::Trim(foglio)))
                indice = i, trovato = true;
        }
        if (!trovato) throw EFoglio("File " + nome + ": manca il foglio \"" + std::string(foglio) + "\"");
    }
    unsigned int righe = 0;
    unsigned short colonne = 0;
    if (freexl_select_active_worksheet(h, indice) != FREEXL_OK ||
        freexl_worksheet_dimensions(h, &righe, &colonne) != FREEXL_OK)
        throw EFoglio("File " + nome + (foglio.empty() ? std::string(": primo foglio non leggibile") : ": foglio \"" + std::string(foglio) + "\" non leggibile"));
    // Rows are laid out at full width here, so the product is the exact number of cells and one
    // check before the loop is enough. The cast makes the multiplication wide enough.
    if (static_cast<std::size_t>(righe) * colonne > kMaxCelleFoglio)
        throw EFoglio("File " + nome + ": il foglio supera " + std::to_string(kMaxCelleFoglio) + " celle (" +
                      std::to_string(righe) + " righe per " + std::to_string(colonne) + " colonne)");
    TFoglio f;
    for (unsigned int r = 0; r < righe; ++r) {
        std::vector<std::string> riga;
        for (unsigned short c = 0; c < colonne; ++c) {
            FreeXL_CellValue v;
            std::string s;
            // A cell that cannot be read, or whose type is not handled below, stays empty but is
            // still added, so the following columns keep their places.
            if (freexl_get_cell_value(h, r, c, &v) == FREEXL_OK) {
                switch (v.type) {
                    case FREEXL_CELL_INT: s = std::to_string(v.value.int_value); break;
                    case FREEXL_CELL_DOUBLE: s = Numero(v.value.double_value); break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT: s = v.value.text_value ? v.value.text_value : ""; break;
                    case FREEXL_CELL_DATE:
                    // FreeXL delivers dates as ISO text, which DataIso rewrites in the program's
                    // form.
                    case FREEXL_CELL_DATETIME: s = DataIso(v.value.text_value ? v.value.text_value : ""); break;
                    default: break;
                }
            }
            riga.push_back(s);
        }
        f.push_back(std::move(riga));
    }
    return f;
}

// A delimited text as UTF-8: a UTF-8 BOM or valid UTF-8 is taken as it is,
// anything else is read as Windows-1252 (what spreadsheets save as "CSV" here).
std::string TestoUtf8(std::string_view t) {
    if (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3);
    else if (t.starts_with("\xFF\xFE") || t.starts_with("\xFE\xFF"))
        throw EFoglio("Testo delimitato in UTF-16: salvarlo come CSV (UTF-8 o Windows)");
    // An accented letter saved as Windows-1252 is a single high byte, which before a plain letter
    // is not valid UTF-8; that is how the two are told apart.
    if (zel::IsValidUtf8(t)) return std::string(t);
    return zel::Cp1252ToUtf8(t);
}

}  // namespace

std::string NomeCella(std::size_t colonna, std::size_t riga) {
    std::string lettere;
    // There is no zero digit in column letters, hence the c - 1. Column 27 starts as 28: 27 % 26 =
    // 1 gives B, then 27 / 26 = 1 gives A in front, making "AB".
    for (std::size_t c = colonna + 1; c > 0; c = (c - 1) / 26) lettere.insert(lettere.begin(), static_cast<char>('A' + (c - 1) % 26));
    return lettere + std::to_string(riga);
}

namespace internal {

TFoglio FoglioXlsx(std::string_view foglio, std::string_view condivise, const std::string& nome) {
    TCondivise testi;
    // The shared texts must be complete before the sheet is streamed, because cells look them up
    // as they close. A workbook may have none, and then this step is skipped.
    if (!condivise.empty()) zel::xml::StreamOutsideXml(condivise, "sharedStrings.xml", testi);
    TFoglioXlsx h(testi.testi, nome);
    zel::xml::StreamOutsideXml(foglio, "sheet1.xml", h);
    return std::move(h.Raccolta()).Foglio();
}

TFoglio FoglioOds(std::string_view contenuto, const std::string& nome) {
    TFoglioOds h(nome);
    zel::xml::StreamOutsideXml(contenuto, "content.xml", h);
    return std::move(h.Raccolta()).Foglio();
}

}  // namespace internal

TFoglio LeggiTestoDelimitato(std::string_view testo) {
    // The overload called below converts again, which changes nothing: the text is already valid
    // UTF-8 without its mark.
    const std::string t = TestoUtf8(testo);
    const std::size_t fine = t.find('\n');
    const std::string prima = t.substr(0, fine);
    // The first line decides. A semicolon wins even beside commas ("a;b,c"), since commas may be
    // decimals; the comma is chosen only when it stands alone ("a,b"). A line with neither gives a
    // semicolon.
    return LeggiTestoDelimitato(t, prima.find(';') != std::string::npos || prima.find(',') == std::string::npos ? ';' : ',');
}

TFoglio LeggiTestoDelimitato(std::string_view testo, char sep, char q) {
    const std::string t = TestoUtf8(testo);
    TRaccolta f("Testo delimitato");
    std::size_t col = 0;
    std::string campo;
    // `qualcosa` records that the line held something even if the current field is empty, as with
    // a lone separator or a pair of quotes.
    bool virgolette = false, qualcosa = false;
    const auto campoFinito = [&] {
        f.Cella(col++, std::move(campo));
        campo.clear();
    };
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (virgolette) {
            // Inside quotes a doubled quote stands for one, so "a""b" gives a"b, while separators
            // and line ends are plain text.
            if (c == q && i + 1 < t.size() && t[i + 1] == q) {
                campo += q;
                ++i;
            } else if (c == q) {
                virgolette = false;
            } else {
                campo += c;
            }
        } else if (c == q) {
            virgolette = true;
            qualcosa = true;
        } else if (c == sep) {
            campoFinito();
            qualcosa = true;
        } else if (c == '\n' || c == '\r') {
            // CR LF is taken as one line end, and a lone CR ends a line as well.
            if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
            // A blank line produces no row at all, so row numbers in messages count stored rows,
            // not lines of the text.
            if (qualcosa || !campo.empty()) {
                campoFinito();
                f.FineRiga();
            }
            col = 0;
            campo.clear();
            qualcosa = false;
        } else {
            campo += c;
            qualcosa = true;
        }
    }
    // The open row was never ended, so the number is that of the row where the unclosed quotes
    // began.
    if (virgolette) throw EFoglio("Testo delimitato: virgolette non chiuse nella riga " + std::to_string(f.NumeroRiga()));
    // Stores a last line that has no line end after it.
    if (qualcosa || !campo.empty()) {
        campoFinito();
        f.FineRiga();
    }
    return std::move(f).Foglio();
}

TFoglio LeggiFoglio(std::string_view dati, TFormatoFoglio formato, const std::string& nome) {
    try {
        switch (formato) {
            case TFormatoFoglio::Testo:
                return LeggiTestoDelimitato(dati);
            case TFormatoFoglio::Xlsx: {
                auto voci = VociZip(dati, nome, {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"});
                if (!voci.contains("xl/worksheets/sheet1.xml")) throw EFoglio("File " + nome + " senza il primo foglio");
                // Without shared texts the map lookup creates an empty entry, which FoglioXlsx
                // takes as "none".
                return internal::FoglioXlsx(voci["xl/worksheets/sheet1.xml"], voci["xl/sharedStrings.xml"], "File " + nome);
            }
            case TFormatoFoglio::Ods: {
                auto voci = VociZip(dati, nome, {"content.xml"});
                if (!voci.contains("content.xml")) throw EFoglio("File " + nome + " senza contenuto");
                return internal::FoglioOds(voci["content.xml"], "File " + nome);
            }
        }
    } catch (const zel::xml::XmlError& e) {
        // Callers thus have one exception type to handle for a file that cannot be read as a
        // sheet.
        throw EFoglio("File " + nome + " non valido: " + e.what());
    } catch (const std::bad_alloc&) {
        throw EFoglio("File " + nome + ": memoria insufficiente per leggerlo");
    }
    throw EFoglio("Formato di " + nome + " non gestito");
}

namespace {
std::string LeggiDati(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) throw EFoglio("File " + file.string() + " non trovato");
    const std::string nome = file.filename().string();
    const auto dimensione = std::filesystem::file_size(file, ec);
    if (ec) throw EFoglio("File " + nome + " non leggibile: " + ec.message());
    // Checked before reading, so a huge file is refused without being loaded.
    if (dimensione > kMaxVoce) throw EFoglio("File " + nome + " troppo grande");
    std::ifstream in(file, std::ios::binary);
    std::string dati((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed open yields no bytes, just like an empty file; the stream's state is what tells
    // them apart.
    if (!in.good() && !in.eof()) throw EFoglio("File " + nome + " non leggibile");
    return dati;
}
}  // namespace

std::string LeggiFileTesto(const std::filesystem::path& file) { return TestoUtf8(LeggiDati(file)); }

TFoglio LeggiFoglioXls(const std::filesystem::path& file, std::string_view foglio) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) throw EFoglio("File " + file.string() + " non trovato");
    return LeggiXls(file, foglio);
}

TFoglio LeggiFoglio(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) throw EFoglio("File " + file.string() + " non trovato");
    const std::string nome = file.filename().string();
    const std::string ext = zel::LowerCase(file.extension().string());
    // FreeXL opens the file by its path, so this format leaves before the bytes are read into
    // memory.
    if (ext == ".xls") return LeggiXls(file);
    TFormatoFoglio formato;
    if (ext == ".xlsx") formato = TFormatoFoglio::Xlsx;
    else if (ext == ".ods") formato = TFormatoFoglio::Ods;
    else if (ext == ".csv" || ext == ".txt") formato = TFormatoFoglio::Testo;
    else throw EFoglio("Formato di " + nome + " non gestito: usare .csv, .txt, .xls, .xlsx o .ods");
    const auto dimensione = std::filesystem::file_size(file, ec);
    if (ec) throw EFoglio("File " + nome + " non leggibile: " + ec.message());
    if (dimensione > kMaxVoce) throw EFoglio("File " + nome + " troppo grande");
    std::ifstream in(file, std::ios::binary);
    const std::string dati((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw EFoglio("File " + nome + " non leggibile");
    return LeggiFoglio(dati, formato, nome);
}

}  // namespace zelvora
