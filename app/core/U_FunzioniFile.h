#pragma once
// Files and folders (listing, picture files of coded records and categories,
// deleting and copying whole folders, writable-folder and library tests, the
// temporary folder, a scan of the company folder for suspicious files) and the
// reading of values and repetitions in an electronic invoice (FatturaPA).
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/U_ZelFunctionBase.h"

namespace zelvora {

// ---- Files and folders --------------------------------------------------------------

// Adds to `lista` (cleared first unless `aggiungi`) the names, without folder, of
// the entries of `cartella` matching `maschera` ("*.xml", "Help*.txt"; letters
// compared without case), folders left out. A missing folder adds nothing.
void ElencoFile(const std::string& cartella, std::vector<std::string>& lista, std::string_view maschera,
                bool aggiungi);

// bmpDir + "A" + kind + code padded with "0" to 6 + the first of ".gif", ".jpg",
// ".png" that exists, else + "_NoFoto.jpg"; apostrophes removed. The result is
// always inside bmpDir: a name that would leave it (a ".." component, a link out)
// gives bmpDir + "_NoFoto.jpg".
std::string FileImmagineCodice(std::string_view bmpDir, char tipo, std::string_view codice);
// The same with "CAT" + the category name, apostrophes kept.
std::string FileImmagineNome(std::string_view bmpDir, std::string_view nome);

// Deletes the folder with everything in it; links are removed, never followed.
// Nothing when it does not exist; what cannot be deleted raises zel::SysUtils::EInOutError.
void CancellaCartella(const std::string& cartella);
// Copies everything in `sorgente` into `destinazione` (created when missing),
// replacing files of the same name. False, with the reason in `errore` when
// given, when the copy failed.
bool CopiaCartella(const std::string& sorgente, const std::string& destinazione, std::string* errore = nullptr);
bool CopiaCartellaSenzaConferma(const std::string& sorgente, const std::string& destinazione,
                                std::string* errore = nullptr);
// Moves every entry of `da` into `a` (created when missing), each keeping its name
// and replacing an entry of that name there, then removes `da`.
void SpostaFileCartella(const std::filesystem::path& da, const std::filesystem::path& a);

// True when the shared library can be loaded (it is released at once).
bool DllPresente(const std::string& libreria);
// True when the file "chk.tmp" can be created in the folder (it must not exist
// yet); it is removed at once.
bool CartellaScrivibile(const std::string& cartella);
// The system's temporary folder, with a trailing "/".
std::string CartellaTemporanea();

// Warns "Controllare con antivirus, nella cartella <azienda> sono presenti dei
// file estranei." for every entry matching `maschera` whose name is longer than
// 10 characters, in `cartella` and every sub-folder not beginning with ".".
// Returns the number of warnings.
int CercaFileEstranei(const std::string& cartella, std::string_view maschera, std::string_view azienda,
                      const CAvviso& avviso = {});
// CercaFileEstranei in dataRoot + azienda with "Help*.txt", "*.exe", "*.scr", "*.vbs".
int ControllaFileEstranei(std::string_view dataRoot, std::string_view azienda, const CAvviso& avviso = {});

// ---- Electronic-invoice XML ---------------------------------------------------------

// A parsed XML document: no network access, no external entities or DTDs.
class TXmlFattura {
public:
    // Raises zel::SysUtils::EArgumentException when the text is not well-formed XML
    // or declares a DTD (an e-invoice never has one).
    static TXmlFattura Carica(std::string_view xml);
    static TXmlFattura CaricaFile(const std::string& percorso);
    ~TXmlFattura();
    TXmlFattura(TXmlFattura&&) noexcept;
    TXmlFattura& operator=(TXmlFattura&&) noexcept;
    TXmlFattura(const TXmlFattura&) = delete;
    TXmlFattura& operator=(const TXmlFattura&) = delete;

    void* Documento() const { return doc_; }

private:
    explicit TXmlFattura(void* doc) : doc_(doc) {}
    void* doc_ = nullptr;
};

// The text of the element addressed by `percorso` ("//Root/Child/.../Name", at
// most six names; names compared without namespace prefix). corpo chooses the
// FatturaElettronicaBody (0 the first), i4 and i5 the repetition at levels 4 and 5.
// A missing element, or a repetition past the last, gives "".
std::string LeggiValoreXmlFattura(const TXmlFattura& xml, std::string_view percorso, int corpo, int i4, int i5);
// The number of adjacent repetitions of the addressed element (0 when missing).
int ContaNodiXmlFattura(const TXmlFattura& xml, std::string_view percorso, int corpo, int i4, int i5);

}  // namespace zelvora
