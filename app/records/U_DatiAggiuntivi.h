#pragma once
// User-defined extra data of a registry (the side table named after it with
// "_AGG"): its columns from the database catalogue, each with the editor its
// domain calls for and its place on the card; the values of one record's row.
// And the size of a customer code range.
#include <map>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

enum class TEditorAggiuntivo { Intero, Euro2, Euro5, Quantita, Data, Logico, Memo, Testo };

struct TColonnaAggiuntiva {
    std::string Nome, Dominio, Descrizione;
    int Lunghezza = 0;
    TEditorAggiuntivo Editor = TEditorAggiuntivo::Testo;
    int TopEtichetta = 0, TopEdit = 0;  // one-to-one layout: 21 pixels a row
};

TEditorAggiuntivo EditorDelDominio(const std::string& dominio);

// The user columns of `tabella` in declared order, without its key and link
// columns. A table the catalogue does not know raises ERecord.
std::vector<TColonnaAggiuntiva> ColonneAggiuntive(TSQLConnection& Dati, const std::string& tabella,
                                                  const std::string& chiave, const std::string& link);

// The first row of the record `id` (link column = id), every user column as text
// ("" when null or no row).
std::map<std::string, std::string> ValoriAggiuntivi(TSQLConnection& Dati, const std::string& tabella,
                                                    const std::string& link, int id,
                                                    const std::vector<TColonnaAggiuntiva>& colonne);

// Writes `valori` (texts as the card shows them, by column) into the record's row
// of the side table (created with a key from `procedura` when it has none), in
// the caller's transaction. An unreadable value raises ERecord naming the column.
void SalvaValoriAggiuntivi(zel::db::Transaction& tr, const std::string& tabella, const std::string& chiave,
                           const std::string& procedura, const std::string& link, int id,
                           const std::vector<TColonnaAggiuntiva>& colonne,
                           const std::map<std::string, std::string>& valori);

// One-to-many use: every row of the record, by its key, and one row written
// (riga 0: a new one with a key from `procedura`) or deleted.
struct TRigaAggiuntiva {
    int Chiave = 0;
    std::map<std::string, std::string> Valori;
};
std::vector<TRigaAggiuntiva> RigheAggiuntive(TSQLConnection& Dati, const std::string& tabella, const std::string& chiave,
                                             const std::string& link, int id,
                                             const std::vector<TColonnaAggiuntiva>& colonne);
int SalvaRigaAggiuntiva(TSQLConnection& Dati, const std::string& tabella, const std::string& chiave,
                        const std::string& procedura, const std::string& link, int id, int riga,
                        const std::vector<TColonnaAggiuntiva>& colonne, const std::map<std::string, std::string>& valori);
void CancellaRigaAggiuntiva(TSQLConnection& Dati, const std::string& tabella, const std::string& chiave, int riga);

// "Totale" of a code range: A_N - DA_N + 1 when both are above 0, else 0.
int TotaleIntervallo(int da, int a);

// A customer code range (CCC_CODC).
struct TIntervalloCodici {
    int ID = 0;
    std::string Descrizione, ParteFissa;  // the fixed part: upper case, 7 characters
    int Da = 0, A = 0;
    int Totale() const { return TotaleIntervallo(Da, A); }
};
std::vector<TIntervalloCodici> IntervalliCodici(TSQLConnection& Dati);
// Inserts (ID 0: a key from ID_CCC_CODC) or updates; the key.
int SalvaIntervallo(TSQLConnection& Dati, TIntervalloCodici r);
void CancellaIntervallo(TSQLConnection& Dati, int id);

}  // namespace zelvora
