/*
 * Keeps the document names a supplier order can take, which are NOMEDOC rows of one type, and
 * finds the report templates they print with. A name stores just the template's file name; the
 * folder is looked up under reportDir at each use, and the two are joined when a path is asked
 * for. The database functions work inside the caller's transaction and leave the commit to it.
 */
#include "app/stock/U_CassettoOrdini.h"

#include <algorithm>
#include <filesystem>

#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Transaction;
using zel::db::Value;

namespace {
// Value of NOMEDOC.ID_TIPODOC for supplier order names; the list, the save, the delete and the
// template choice all bind it.
constexpr int TipoOrdineFornitore = 8;
}

std::vector<TNomeDocOrdine> NomiDocOrdine(Transaction& tr, int DOC_FOR) {
    std::vector<TNomeDocOrdine> v;
    // The Left Join keeps names that have no numbering; their ID_NUM and next number come out as
    // 0.
    Statement st(tr,
                 "Select NOMEDOC.ID_NOMEDOC, NOMEDOC.NOMEDOC, NOMEDOC.REPORT, NOMEDOC.ID_NUM, NUMERAZIONE.NUM "
                 "From NOMEDOC Left Join NUMERAZIONE On (NOMEDOC.ID_NUM = NUMERAZIONE.ID_NUM) "
                 "Where NOMEDOC.ID_TIPODOC = :T Order By NOMEDOC.ID_NOMEDOC");
    st.Set("T", TipoOrdineFornitore);
    while (st.Next()) {
        TNomeDocOrdine n;
        n.ID_NOMEDOC = st.GetInt(0);
        if (!st.IsNull(1)) n.NOMEDOC = st.GetString(1);
        if (!st.IsNull(2)) n.REPORT = st.GetString(2);
        n.ID_NUM = st.IsNull(3) ? 0 : st.GetInt(3);
        n.ProsNum = st.IsNull(4) ? 0 : st.GetInt(4);
        n.PRE = n.ID_NOMEDOC == DOC_FOR;
        v.push_back(std::move(n));
    }
    return v;
}

void SalvaNomeDocOrdine(Transaction& tr, TNomeDocOrdine& n) {
    const bool nuovo = n.ID_NOMEDOC <= 0;
    // The new key also lands in the caller's struct, so saving the same object again takes the
    // Update branch.
    if (nuovo) n.ID_NOMEDOC = Pk(tr, "ID_NOMEDOC");
    // An ID_NUM of 0 or less is stored as NULL, which NomiDocOrdine reads back as 0.
    const zel::db::Params p{{"ID", n.ID_NOMEDOC},
                            {"T", TipoOrdineFornitore},
                            {"N", n.NOMEDOC},
                            {"NUM", n.ID_NUM > 0 ? Value(n.ID_NUM) : Value()},
                            {"R", n.REPORT}};
    if (nuovo)
        tr.Execute("Insert Into NOMEDOC (ID_NOMEDOC, ID_TIPODOC, NOMEDOC, ID_NUM, REPORT) Values (:ID, :T, :N, :NUM, :R)", p);
    else
        tr.Execute("Update NOMEDOC Set ID_TIPODOC = :T, NOMEDOC = :N, ID_NUM = :NUM, REPORT = :R Where ID_NOMEDOC = :ID", p);
}

void CancellaNomeDocOrdine(Transaction& tr, int ID_NOMEDOC) {
    // The type condition keeps a key that belongs to another kind of document from being deleted
    // here.
    tr.Execute("Delete From NOMEDOC Where ID_NOMEDOC = :ID And ID_TIPODOC = :T", {{"ID", ID_NOMEDOC}, {"T", TipoOrdineFornitore}});
}

void ImpostaProssimoNumero(Transaction& tr, int ID_NUM, int NUM) {
    tr.Execute("Update NUMERAZIONE Set NUM=:NUM Where ID_NUM=:ID_NUM", {{"NUM", NUM}, {"ID_NUM", ID_NUM}});
}

std::vector<TNumerazioneOrdine> NumerazioniOrdine(Transaction& tr) {
    std::vector<TNumerazioneOrdine> v;
    Statement st(tr, "Select ID_NUM, NOME, NUM From NUMERAZIONE Order By ID_NUM");
    while (st.Next())
        v.push_back({st.GetInt(0), st.IsNull(1) ? std::string() : st.GetString(1), st.IsNull(2) ? 0 : st.GetInt(2)});
    return v;
}

std::vector<std::pair<int, std::string>> ListiniFornitore(Transaction& tr) {
    // Entry 0 is not a NOME_LISTINI row; it goes in first, so the list is never empty.
    std::vector<std::pair<int, std::string>> v{{0, "P.zzo acquisto"}};
    Statement st(tr, "SELECT ID_LISTINO, LISTINO FROM NOME_LISTINI WHERE PREDEFINITO = 1 ORDER BY ID_LISTINO");
    while (st.Next()) v.emplace_back(st.GetInt(0), st.IsNull(1) ? std::string() : st.GetString(1));
    return v;
}

std::string CartellaReportOrdini(const std::string& reportDir) {
    namespace fs = std::filesystem;
    // With an error code, a reportDir that cannot be opened gives an empty loop instead of an
    // exception, and the result is an empty string.
    std::error_code ec;
    std::vector<fs::path> cartelle;
    for (const fs::directory_entry& e : fs::directory_iterator(reportDir, ec))
        if (e.is_directory(ec) && e.path().filename().string().rfind("08-", 0) == 0) cartelle.push_back(e.path());
    if (cartelle.empty()) return {};
    // Directory order is unspecified, so sorting makes the choice repeatable: between 08-A and
    // 08-B, 08-A wins.
    std::sort(cartelle.begin(), cartelle.end());
    return cartelle.front().string() + "/";
}

std::vector<std::string> ReportOrdineFornitore(const std::string& reportDir) {
    namespace fs = std::filesystem;
    std::vector<std::string> v;
    std::error_code ec;
    const std::string cartella = CartellaReportOrdini(reportDir);
    if (cartella.empty()) return v;
    // Subfolders are not searched, and the extension must be .zrp in lower case.
    for (const fs::directory_entry& e : fs::directory_iterator(cartella, ec))
        if (e.is_regular_file(ec) && e.path().extension() == ".zrp") v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

std::string FileReportOrdine(zel::db::Transaction& tr, const std::string& reportDir, int ID_NOMEDOC) {
    zel::db::Statement st(tr, "Select REPORT From NOMEDOC Where ID_NOMEDOC = :ID");
    st.Set("ID", ID_NOMEDOC);
    if (!st.Next() || st.IsNull(0)) return {};
    // Trailing blanks are cut before the empty test, so a REPORT made of spaces counts as no
    // template.
    std::string report = st.GetString(0);
    while (!report.empty() && report.back() == ' ') report.pop_back();
    const std::string cartella = CartellaReportOrdini(reportDir);
    if (report.empty() || cartella.empty()) return {};
    return cartella + report;
}

void ScegliReportOrdine(zel::db::Transaction& tr, int ID_NOMEDOC, const std::string& REPORT) {
    tr.Execute("Update NOMEDOC Set REPORT = :R Where ID_NOMEDOC = :ID And ID_TIPODOC = :T",
               {{"R", REPORT}, {"ID", ID_NOMEDOC}, {"T", TipoOrdineFornitore}});
}

std::string NomeFilePdfOrdine(std::string oggetto) {
    // Separators become dashes, so "12/A" gives "12-A" and the subject cannot name a folder.
    for (char& c : oggetto)
        if (c == '/' || c == '\\') c = '-';
    // Each pass drops one dot of a pair until no pair is left: "a...b" becomes "a..b", then "a.b".
    for (std::size_t p; (p = oggetto.find("..")) != std::string::npos;) oggetto.erase(p, 1);
    oggetto = zel::Trim(oggetto);
    // A lone dot means the current directory, so it gets the fallback name just as an empty
    // subject does.
    return oggetto.empty() || oggetto == "." ? std::string("Ordine") : oggetto;
}

}  // namespace zelvora
