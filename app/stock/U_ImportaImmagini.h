#pragma once
// Pictures from another source copied onto the items: every file of a folder is
// linked to an item by a code built from its name, then stored as a picture
// slot of that item (the item card's own rule for storing a slot).
#include <functional>
#include <string>
#include <vector>

#include "platform/db/Transaction.h"

namespace zelvora {

// The item columns a file name may link to, as the window offers them; "CODF" is
// the supplier's code of the item.
const std::vector<std::string>& CampiCodiceImmagine();

// prefix (trimmed) + the name without its extension, the first occurrence of
// `sostituisci` replaced by `con` and then the first occurrence again, + suffix
// (trimmed). "IMG_12345_.JPG" with "_" and "" gives "IMG12345".
std::string CodiceDaNomeFile(const std::string& nomeFile, const std::string& prefisso, const std::string& suffisso,
                             const std::string& sostituisci, const std::string& con);

struct TRigaImportaImmagine {
    std::string File, NomeFile, Codice;
    int ID_AAA = 0;  // 0: no item, -1: the lookup failed
    std::string CODA, CODN, DES;
    int N = 1;              // target slot
    std::string fileDest;   // the slot's file without extension
    bool importa = false, importato = false;
};

// One row per file (not directory) of the folder, by name, with its code.
std::vector<TRigaImportaImmagine> FileDaImportare(const std::string& cartella, int slot, const std::string& prefisso,
                                                  const std::string& suffisso, const std::string& sostituisci,
                                                  const std::string& con);

// The live item whose `campo` (one of CampiCodiceImmagine) equals the code's first
// 20 characters: its key, codes and description, `importa` and `fileDest` set. A
// database error is told through `errore` (message, then the statement) and gives -1.
void AbbinaArticolo(zel::db::Transaction& tr, const std::string& campo, const std::string& cartellaImmagini,
                    TRigaImportaImmagine& r, const std::function<void(const std::string&)>& errore);
// The slot changed: the target file follows.
void CambiaSlot(const std::string& cartellaImmagini, TRigaImportaImmagine& r, int slot);

// Copies a row marked for import: GIF, JPEG and PNG as they are, BMP as a JPEG of
// quality 80; other files are left alone. Returns whether the row was imported;
// a file that cannot be read raises std::runtime_error.
bool CopiaImmagineImportata(const std::string& cartellaImmagini, TRigaImportaImmagine& r);

// ---- Picture maintenance ------------------------------------------------------------

// A live item with the captions of its three slots.
struct TImmaginiArticolo {
    int ID_AAA = 0, ID_PADRE = 0;
    std::string DES, CODN, CODA;
    std::string IMG[3];
    bool IMG_ECOM = false;
};
std::vector<TImmaginiArticolo> ArticoliImmagini(zel::db::Transaction& tr);

// "Manutenzione immagini": an empty caption takes the name (without folder) of
// the slot's first file among .jpg, .gif, .jpeg, .png; the list only, not the
// database. `avanzamento` gets (done, total) after each item.
void CompletaDidascalie(const std::string& cartellaImmagini, std::vector<TImmaginiArticolo>& articoli,
                        const std::function<void(std::size_t, std::size_t)>& avanzamento = {});

// "Cerca Immagini": the files of the picture folder; one named "A" + slot +
// 6-digit item key of an existing item gives that item's caption of its slot the
// file name at once (its other captions are kept).
struct TFileImmagine {
    std::string file;
    int ID_AAA = 0, slot = 0;  // 0: not an item's picture
};
std::vector<TFileImmagine> CercaImmagini(zel::db::Transaction& tr, const std::string& cartellaImmagini);

}  // namespace zelvora
