/*
 * Links the files of a folder to items through a code made from each file name and stores them as
 * item pictures; a second group of functions looks after the captions in AAA. An import row goes
 * through FileDaImportare, AbbinaArticolo and CopiaImmagineImportata in that order, each relying
 * on the fields set before. For the captions, ArticoliImmagini reads the live items and
 * CompletaDidascalie fills the blanks in memory, while CercaImmagini starts from the files and
 * updates the database directly.
 */
#include "app/stock/U_ImportaImmagini.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "app/stock/U_Articoli.h"
#include "app/stock/U_ImmaginiArticolo.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"

namespace fs = std::filesystem;

namespace zelvora {

// Also the list AbbinaArticolo checks before it puts a column name into its SQL, so an entry added
// here must be a real column of AAA or get its own query, as CODF does.
const std::vector<std::string>& CampiCodiceImmagine() {
    static const std::vector<std::string> v{"CODN", "CODA", "CODF", "CHAR1", "CHAR2", "CHAR3", "NUMERIC1"};
    return v;
}

std::string CodiceDaNomeFile(const std::string& nomeFile, const std::string& prefisso, const std::string& suffisso,
                             const std::string& sostituisci, const std::string& con) {
    std::string base = fs::path(nomeFile).stem().string();
    // The second pass also sees what the first one inserted: with "_" replaced by "__", "A_B"
    // becomes "A__B" and then "A___B". An empty search text is skipped because find would match it
    // at position 0 and put `con` in front twice.
    if (!sostituisci.empty())
        for (int volta = 0; volta < 2; ++volta)
            if (const auto p = base.find(sostituisci); p != std::string::npos) base.replace(p, sostituisci.size(), con);
    return zel::Trim(prefisso) + base + zel::Trim(suffisso);
}

std::vector<TRigaImportaImmagine> FileDaImportare(const std::string& cartella, int slot, const std::string& prefisso,
                                                  const std::string& suffisso, const std::string& sostituisci,
                                                  const std::string& con) {
    std::vector<TRigaImportaImmagine> v;
    std::error_code ec;
    // When the folder cannot be opened, the iterator built with ec equals the end iterator, so the
    // loop body does not run and the test of ec after it raises.
    for (const fs::directory_entry& e : fs::directory_iterator(cartella, ec)) {
        if (e.is_directory(ec)) continue;
        TRigaImportaImmagine r;
        r.File = e.path().string();
        r.NomeFile = e.path().filename().string();
        r.N = slot;
        r.Codice = CodiceDaNomeFile(r.NomeFile, prefisso, suffisso, sostituisci, con);
        v.push_back(std::move(r));
    }
    if (ec) throw std::runtime_error("Cartella non leggibile: " + cartella + " (" + ec.message() + ")");
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.NomeFile < b.NomeFile; });
    return v;
}

void CambiaSlot(const std::string& cartellaImmagini, TRigaImportaImmagine& r, int slot) {
    r.N = slot;
    // Without a matched item there is no target name and fileDest stays as it was, so
    // AbbinaArticolo has to clear it before calling here.
    if (r.ID_AAA >= 1) r.fileDest = (fs::path(cartellaImmagini) / NomeImmagineArticolo(slot, r.ID_AAA, "")).string();
}

void AbbinaArticolo(zel::db::Transaction& tr, const std::string& campo, const std::string& cartellaImmagini,
                    TRigaImportaImmagine& r, const std::function<void(const std::string&)>& errore) {
    const auto& campi = CampiCodiceImmagine();
    if (std::find(campi.begin(), campi.end(), campo) == campi.end())
        throw std::invalid_argument("Campo di collegamento sconosciuto: " + campo);
    // The column comes from the fixed list above, never from the user's text.
    const std::string sql = campo == "CODF"
                                ? "Select First 1 A.ID_AAA, A.CODA, A.CODN, A.DES From AAA A Join AAA_FOR F "
                                  "On F.ID_AAA = A.ID_AAA Where F.CODF = :C And A.D = 0"
                                : "Select First 1 ID_AAA, CODA, CODN, DES From AAA Where " + campo + " = :C And D = 0";
    // Cleared before the query, so a row matched earlier through another column does not keep the
    // old item when nothing is found now.
    r.ID_AAA = 0;
    r.CODA = r.CODN = r.DES = "";
    try {
        zel::db::Statement st(tr, sql);
        st.Set("C", r.Codice.substr(0, 20));
        // Several items may carry the same code; with First 1 and no Order By, the database
        // decides which one is taken.
        if (st.Next()) {
            r.ID_AAA = st.GetInt(0);
            r.CODA = st.IsNull(1) ? std::string() : st.GetString(1);
            r.CODN = st.IsNull(2) ? std::string() : st.GetString(2);
            r.DES = st.IsNull(3) ? std::string() : st.GetString(3);
        }
    } catch (const zel::db::DbError& e) {
        if (errore) errore(std::string(e.what()) + "\n" + sql);
        r.ID_AAA = -1;
    }
    r.importa = r.ID_AAA >= 1;
    r.fileDest.clear();
    CambiaSlot(cartellaImmagini, r, r.N);
}

bool CopiaImmagineImportata(const std::string& cartellaImmagini, TRigaImportaImmagine& r) {
    if (r.ID_AAA <= 0 || !r.importa) return false;
    const std::string est = zel::UpperCase(fs::path(r.File).extension().string());
    if (est != ".GIF" && est != ".JPG" && est != ".PNG" && est != ".BMP") return false;
    // The slot's own rule: the new picture is the slot's only file, so the card shows it.
    SalvaImmagineArticolo(cartellaImmagini, r.N, r.ID_AAA, r.File);
    r.importato = true;
    return true;
}

// ---- Picture maintenance ------------------------------------------------------------

std::vector<TImmaginiArticolo> ArticoliImmagini(zel::db::Transaction& tr) {
    std::vector<TImmaginiArticolo> v;
    zel::db::Statement st(tr, "Select ID_AAA, ID_PADRE, DES, CODN, CODA, IMG1, IMG2, IMG3, Coalesce(IMG_ECOM, 0) "
                              "From AAA Where D = 0 Order By ID_AAA");
    while (st.Next()) {
        TImmaginiArticolo a;
        a.ID_AAA = st.GetInt(0);
        a.ID_PADRE = st.IsNull(1) ? 0 : st.GetInt(1);
        a.DES = st.IsNull(2) ? std::string() : st.GetString(2);
        a.CODN = st.IsNull(3) ? std::string() : st.GetString(3);
        a.CODA = st.IsNull(4) ? std::string() : st.GetString(4);
        // Columns 5 to 7 are IMG1 to IMG3. Trimming makes a caption of blanks count as empty,
        // which is what CompletaDidascalie tests.
        for (int i = 0; i < 3; ++i) a.IMG[i] = st.IsNull(5 + i) ? std::string() : zel::Trim(st.GetString(5 + i));
        a.IMG_ECOM = st.GetInt(8) == 1;
        v.push_back(std::move(a));
    }
    return v;
}

void CompletaDidascalie(const std::string& cartellaImmagini, std::vector<TImmaginiArticolo>& articoli,
                        const std::function<void(std::size_t, std::size_t)>& avanzamento) {
    static const char* const estensioni[] = {".jpg", ".gif", ".jpeg", ".png"};
    for (std::size_t k = 0; k < articoli.size(); ++k) {
        TImmaginiArticolo& a = articoli[k];
        for (int s = 1; s <= 3; ++s) {
            if (!a.IMG[s - 1].empty()) continue;
            // With both a .jpg and a .png for a slot, the .jpg is taken. The error_code form of
            // exists does not throw, so a file that cannot be checked counts as absent.
            for (const char* e : estensioni) {
                const std::string nome = NomeImmagineArticolo(s, a.ID_AAA, e);
                std::error_code ec;
                if (fs::exists(fs::path(cartellaImmagini) / nome, ec)) {
                    a.IMG[s - 1] = nome;
                    break;
                }
            }
        }
        if (avanzamento) avanzamento(k + 1, articoli.size());
    }
}

std::vector<TFileImmagine> CercaImmagini(zel::db::Transaction& tr, const std::string& cartellaImmagini) {
    std::vector<TFileImmagine> v;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(cartellaImmagini, ec)) {
        if (e.is_directory(ec)) continue;
        TFileImmagine f;
        f.file = e.path().filename().string();
        const std::string& n = f.file;
        // The length test comes first and protects the indexing after it. "A2000123.jpg" gives
        // slot 2 and item 123; six digits fit an int, so stoi cannot overflow.
        if (n.size() >= 8 && n[0] == 'A' && n[1] >= '1' && n[1] <= '3' &&
            std::all_of(n.begin() + 2, n.begin() + 8, [](char c) { return c >= '0' && c <= '9'; })) {
            const int id = std::stoi(n.substr(2, 6));
            zel::db::Statement st(tr, "Select 1 From AAA Where ID_AAA = :A");
            st.Set("A", id);
            if (st.Next()) {
                st.CloseCursor();
                f.ID_AAA = id;
                f.slot = n[1] - '0';
                const std::string col = "IMG" + std::to_string(f.slot);  // from the digit checked above
                // Replaces whatever caption the slot had, unlike CompletaDidascalie, which fills
                // only empty ones. Nothing is committed here; that is left to the caller.
                tr.Execute("Update AAA Set " + col + " = :F Where ID_AAA = :A", {{"F", f.file}, {"A", id}});
            }
        }
        v.push_back(std::move(f));
    }
    if (ec) throw std::runtime_error("Cartella non leggibile: " + cartellaImmagini + " (" + ec.message() + ")");
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.file < b.file; });
    return v;
}

}  // namespace zelvora
