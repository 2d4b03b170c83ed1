#pragma once
// The readable source of the instruction file AggDB.ZelDB and its compiler.
//
// Source format (UTF-8 text; a line starting with '#' is a comment anywhere):
//
//   @version 601 2023-05-10 Colonne nuove dei conti mail
//   @step missing TestCampo MY_MAIL PORTA
//   ALTER TABLE MY_MAIL ADD PORTA INTEGER
//   @step always mode=1
//   UPDATE MY_MAIL SET PORTA = 25 WHERE PORTA IS NULL
//   UPDATE MY_MAIL SET SSL = 0 WHERE SSL IS NULL
//
// "@version <n> <yyyy-mm-dd> [description]" opens a version (ascending, each once).
// "@step <guard> [options]" opens an instruction of that version (STEP 1, 2, ...);
// the lines up to the next '@' line are its command (outer blank lines dropped).
// Guards: "always" (TEST 0), "exists <Test> <names>" (R_TEST 1), "missing <Test>
// <names>" (R_TEST 0) with <Test> one of TestCampo (table column), TestDominio,
// TestFunzione, TestGeneratore, TestIndice (table index), TestProcedura,
// TestTabella, TestTrigger (table trigger); or "test=<n>" for a raw guard number.
// Options: "mode=<0|1|3>" (MODALITA, default 0), "r_test=<n>", "param1=<name>",
// "param2=<name>". "@comment <text>" sets the instruction's COMMENTO.
// "@riferimento <file>" adds the steps that give a database the reference rows of
// that file (U_DatiRiferimento.h): one unguarded step per table, the file read
// through the caller's reader.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zelvora {

struct TIstruzioneAggDB {
    int step = 0;
    int test = 0;
    std::string param1, param2;
    int rTest = 0;
    int modalita = 0;
    std::string comando, commento;
};

struct TVersioneAggDB {
    int versione = 0;
    std::string data;  // yyyy-mm-dd
    std::string descrizione;
    std::vector<TIstruzioneAggDB> istruzioni;
};

class ErroreSorgenteAggDB : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a file that a source names, by the name written there.
using CLeggiFileAggDB = std::function<std::string(const std::string& nome)>;

// Parses one source text; `nome` names it in error messages ("file:line: ...").
// Without a reader a source that names a file is refused.
std::vector<TVersioneAggDB> LeggiSorgenteAggDB(std::string_view testo, std::string_view nome = "source",
                                               const CLeggiFileAggDB& leggi = {});

// Creates the SQLite instruction file at `percorso` (replacing any file there)
// with the tables MAIN and ISTRUZIONI and the given versions, in one transaction.
void ScriviAggDB(const std::string& percorso, const std::vector<TVersioneAggDB>& versioni);

}  // namespace zelvora
