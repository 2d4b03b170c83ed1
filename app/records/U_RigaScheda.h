#pragma once
// One row of a plain registry table (banks, carriers, VAT rates, agents ...) as
// its card edits it: the columns the card shows, read by key, written in one
// transaction with a new key from the table's key procedure and, for an inserted
// row, the table's counter. The values travel as texts in the card's format
// (dates dd/mm/yyyy, amounts with a comma; typed amounts are read by
// zel::ParseTypedAmount).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Value.h"

namespace zelvora {

enum class TTipoColonna { Intero, Valuta, Data, Testo };

struct TColonnaScheda {
    std::string Nome;
    TTipoColonna Tipo = TTipoColonna::Testo;
    int Capacita = 0;  // characters of a text (0: no limit)
};

struct TDefinizioneScheda {
    std::string Tabella, Chiave;
    std::string ProceduraChiave;  // the key procedure ("ID_BAN")
    std::string Numeratore;       // the NUMERATORI row of N ("" : the table has none)
    std::string Descrizione;      // the column whose emptiness drops the record
    std::vector<TColonnaScheda> Colonne;  // without the key
};

// A value as the card shows it, and back (an unreadable text raises ERecord
// naming the column).
std::string TestoValore(const zel::db::Value& v, TTipoColonna t);
zel::db::Value ValoreTesto(const std::string& testo, const TColonnaScheda& c);

class TRigaScheda {
public:
    // The names are checked against the catalogue once here (ERecord when unknown).
    TRigaScheda(TAmbienteRecord amb, TDefinizioneScheda def);

    const TDefinizioneScheda& Definizione() const { return def_; }
    int ID() const { return id_; }
    // The value of a column as text ("" for null).
    std::string Testo(const std::string& colonna) const;
    void SetTesto(const std::string& colonna, const std::string& testo);
    int Intero(const std::string& colonna) const;
    zel::Currency Valuta(const std::string& colonna) const;
    void Set(const std::string& colonna, const zel::db::Value& v);
    // Where a new row's key comes from instead of the key procedure (the table's
    // generator kept level with the adjacent fiscal year's).
    void ImpostaNuovaChiave(TNuovaChiave f) { nuovaChiave_ = std::move(f); }

    // ID below 1: an empty row with N from the counter (not taken) and D = 0.
    void Carica(int id);
    // 0 when the description is empty (nothing written); -1 on failure (the
    // message box has the database's text and the row is as before); else the
    // key. `extra` runs in the same transaction after the row is written.
    int Salva(bool inserimento, const std::function<void(zel::db::Transaction&, int)>& extra = {});
    // D = 1: registry rows are never removed.
    void Cancella(int id);

private:
    const TColonnaScheda& Colonna(const std::string& nome) const;
    TAmbienteRecord amb_;
    TDefinizioneScheda def_;
    std::map<std::string, zel::db::Value> v_;
    int id_ = 0;
    TNuovaChiave nuovaChiave_;
};

}  // namespace zelvora
