#pragma once
// The Micrelec Edipos fiscal register on a serial line, and what its control
// panel does with it.
//
// Every request goes out as ENQ, then STX + data + two checksum digits + ETX; the
// data are "/"-separated fields headed by a command letter. Every answer that
// passes its checksum is acknowledged with ACK and handed, whole, to the handler of
// the one request pending (`Komm`); an answer that fails it is neither
// acknowledged nor handled. Answers head with the reply code and the device and
// fiscal status words, in hexadecimal. Nothing waits: the panel feeds the bytes
// the line has (RiceviCaratteri) and each answer sends the next request of its
// sequence, so a sequence stops where an answer does not come.
//
// The panel's chained operations (PLU upload with retries, PLU read-back and its
// booking as a goods receipt with the stock reset, departments, VAT rates, free
// commands of the catalogue "Micrelec.db") live here, apart from the window.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Currency.h"

namespace zel::db {
class Connection;
class SqliteDatabase;
}  // namespace zel::db

namespace zelvora {

inline constexpr char MicrelecENQ = 0x05, MicrelecSTX = 0x02, MicrelecETX = 0x03, MicrelecACK = 0x06,
                      MicrelecNAK = 0x15, MicrelecSYN = 0x16, MicrelecBEL = 0x07;

// The two digits of the data's 8-bit sum modulo 100 ("v/" → "65").
std::string CalcolaChecksum(std::string_view dati);
std::string ComponiFrame(std::string_view dati);
// The last two characters are the checksum of those before them.
bool ControllaChecksum(std::string_view testo);
// The fields of an answer split at every "/" (the checksum is the last).
std::vector<std::string> CampiRisposta(std::string_view testo);

// The captions of the status bits, bit 0 first.
const std::array<std::string, 8>& BitStatoDispositivo();
const std::array<std::string, 8>& BitStatoFiscale();
const std::vector<std::string>& VelocitaMicrelec();

// The serial line of the register: port n as the till's drivers name it, the
// speed by its index in VelocitaMicrelec(), 8N1 without flow control, never waiting.
class TLineaMicrelec {
public:
    TLineaMicrelec() = default;
    ~TLineaMicrelec();
    TLineaMicrelec(const TLineaMicrelec&) = delete;
    TLineaMicrelec& operator=(const TLineaMicrelec&) = delete;
    // Empty on success, else why it failed.
    std::string Apri(int porta, int velocita);
    void Chiudi();
    bool Aperta() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    bool Scrivi(std::string_view byte);
    // The bytes waiting on the line (empty when none).
    std::string Leggi();

private:
    int fd_ = -1;
};

// A row of the upload list (the till price list's items).
struct TArticoloPlu {
    int ID_AAA = 0, CASSA = 0, ID_IVA = 0;
    std::string CODA, CODN, DES;
    zel::Currency LISTINO, ALIVA, Listino_Ivato;
    std::string R;  // the register's last answer for the row
};
// A PLU read back from the register.
struct TPluLetto {
    int ID = 0;
    std::string SearchCode, Description, department, Bonus, settings, index, price, MaximunPrice;
    zel::Currency CurrentStock;
    std::string SoldQuantity, TotalSales;
    int ID_AAA = 0, ID_M = 0;
};
struct TRepartoLetto {
    int DPT_N = 0;
    std::string DPT_DESC, DPT_IVA, DPT_FLAGS, DEP_PRICE, DPT_MAX_PRICE, DPT_SOLD_Q, DPT_SOLD_V, DPT_ACC_SOLD_Q,
        DPT_ACC_SOLD_V, DPT_CATEGORY_CODE, DPT_SEC_PRICE;
};
struct TIvaReparto {
    int ID_IVA = 0;
    std::string IV_A;
    zel::Currency ALIVA;
};
// A parameter or a result field of a catalogue command.
struct TCampoComando {
    int ID = 0;
    std::string CAMPO, VALORE, Note;
};
struct TComandoCatalogo {
    int ID = 0;
    std::string Testo;  // DESCRIZIONE [COMANDO]
};

// The PLU write of a list row as PLU number `n`.
std::string RichiestaPlu(int n, const TArticoloPlu& a);
// The department write of a VAT code, its group found among the register's five rates.
std::string RichiestaReparto(const TIvaReparto& iva, const std::array<std::string, 5>& aliquote);
// "1".."5": the first of the register's rates equal to `aliquota`; "5" when none is.
std::string GruppoIva(zel::Currency aliquota, const std::array<std::string, 5>& aliquote);

// The free commands a pass phrase opens: 2 every command, 1 the active ones, 0
// none. The installation keeps the two phrases only as salted hashes (an empty
// setting opens nothing).
int LivelloComandiMicrelec(const std::string& frase, const std::string& hashEsperti, const std::string& hashTutti);

class TMicrelec {
public:
    enum Kind { kNessuna = 0, kComando = 1, kScriviPlu = 3, kLeggiPlu = 4, kInfo = 5, kLeggiIva = 6, kScriviIva = 7,
                kLeggiReparto = 8, kScriviReparto = 9, kAzzeraPlu = 10, kChiusura = 11 };

    // What the panel shows and says.
    std::function<void(const std::string&)> Avviso;
    std::function<void()> Beep;
    std::function<void()> Cambiato;
    // ID_AAA and ID_M of the item with a numeric code ({0, 0} when none has it).
    std::function<std::pair<int, int>(const std::string&)> CercaArticolo;
    // The local decimal separator of the numbers the panel shows.
    char Decimale = ',';

    TLineaMicrelec Linea;
    int Komm = kNessuna;
    std::string buffer;
    std::vector<std::string> Log;  // every answer that passed its checksum

    // "Risposte ECR" of the last decoded answer.
    std::string CodiceRisposta;  // "<code> -> <catalogue text>"
    bool RispostaErrata = false;
    std::string StatoDispositivo = "0", StatoFiscale = "0";

    std::array<std::string, 11> Informazioni;
    int maxPLU = 0, maxDPT = 0, maxAAA = 0;

    std::vector<TArticoloPlu> AAA;
    std::size_t RigaAAA = 0;
    int nInvio = 0;

    std::vector<TPluLetto> CaricoTmp;
    int nPLU = 0, ArticoliScarico = 10000;
    std::size_t RigaAzzera = 0;

    std::vector<TRepartoLetto> Reparti;
    int nDPT = 0;
    std::vector<TIvaReparto> IvaReparti;
    std::size_t RigaIva = 0;

    std::array<std::string, 5> Iva;

    std::string Catalogo;  // path of Micrelec.db
    std::string P;
    std::vector<TCampoComando> cdsD, cdsR;

    // Opens the line and asks for the register's information; false (and
    // nothing sent) when the port does not open.
    bool ApriPortaSeriale(int porta, int velocita);
    // Reads what the line has and feeds it.
    void Ricevi();
    void RiceviCaratteri(std::string_view byte);

    // The till's price list (name, id): the first list flagged for the till.
    static std::pair<std::string, int> ListinoCassa(zel::db::Connection& dati);
    static std::pair<int, int> ArticoloDaCodice(zel::db::Connection& dati, const std::string& codn);
    // "Aggiungi campi": the upload list, every item when `nArticoli` is 0.
    void CaricaArticoli(zel::db::Connection& dati, int idListino, int nArticoli);
    void InviaPLU();
    // "Scarica da reg. cassa": from PLU 1 up to ArticoliScarico.
    void ScaricaDaRegistratore();
    // "Scarica Articoli su gestionale": the goods receipt in one transaction, then
    // the stock reset of every booked PLU; false (receipt gone, nothing sent) on failure.
    bool RegistraCarico(zel::db::Connection& dati, const std::string& oggi);
    void LeggiReparti();
    void ScriviRepartiIva(zel::db::Connection& dati, int nAliquote);
    void RichiediIva();
    void ScriviIva();
    void ChiusuraGiornaliera();

    // The catalogue's commands: only the active ones, or all.
    std::vector<TComandoCatalogo> Comandi(bool tutti) const;
    void CaricaComando(int id);
    void InviaComando();

private:
    void Invia(int komm, const std::string& dati);
    void Gestisci(const std::string& testo);
    // Decodes reply code and status; false when the answer is too short to have them.
    bool Testa(const std::vector<std::string>& campi);
    std::string TestoErrore(int codice) const;
    void Di(const std::string& t) const {
        if (Avviso) Avviso(t);
    }
    void Aggiorna() const {
        if (Cambiato) Cambiato();
    }
    std::string Locale(std::string s) const;
    void RichiediPLU();
    void AzzeraPLU();
    void InviaReparto();
};

}  // namespace zelvora
