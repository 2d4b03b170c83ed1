#pragma once
// A grid or tree list's shown content written to a file: spreadsheet (.xlsx),
// web page (.html), tab-separated text (.txt) or XML (.xml). The window hands
// over plain rows: the column titles and, per cell, the text shown plus the
// typed value behind it (numbers and dates go into the spreadsheet as such).
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/db/Value.h"

namespace zelvora {

enum class TFormatoEsporta { Xls, Html, Txt, Xml };

struct TCellaEsporta {
    std::string Testo;     // as shown
    zel::db::Value Valore;  // typed value; NULL when the text is all there is
};

struct TRigaEsporta {
    int Livello = 0;  // depth in a tree list; 0 for a grid
    std::vector<TCellaEsporta> Celle;
};

struct TTabellaEsporta {
    std::vector<std::string> Titoli;
    std::vector<TRigaEsporta> Righe;
    bool Albero = false;  // rows carry their level
};

// An export that could not be written; the message says why, in Italian.
class EEsporta : public zel::Error {
public:
    using zel::Error::Error;
};

// The extension appended to the file name ("xlsx", "html", "txt", "xml").
std::string EstensioneEsporta(TFormatoEsporta f);

// Writes `t` to <cartella>/<nome>.<estensione> and returns that path. With
// comeTesto the spreadsheet holds every cell as its shown text. Raises EEsporta
// when the folder is missing or not writable or the file cannot be written.
std::filesystem::path EsportaTabella(const TTabellaEsporta& t, TFormatoEsporta f,
                                     const std::filesystem::path& cartella, const std::string& nome,
                                     bool comeTesto);

// The writers on their own (the file is replaced).
void ScriviXls(const TTabellaEsporta& t, const std::filesystem::path& file, bool comeTesto);
void ScriviHtml(const TTabellaEsporta& t, const std::filesystem::path& file, const std::string& titolo);
void ScriviTxt(const TTabellaEsporta& t, const std::filesystem::path& file);
void ScriviXml(const TTabellaEsporta& t, const std::filesystem::path& file, const std::string& nome);

}  // namespace zelvora
