#pragma once
// TDatiAzienda: the company record. The identity of the firm that owns a company
// database, its e-invoicing and certified-mail settings and the fiscal-year rows,
// kept one value per row of the table APP (column DATIAZIENDA, enciphered with the
// settings cipher; rows 8, 41 and 82 of VARIE in clear).
//
// A short-lived object: created for one operation on a connection of its own,
// it loads every value at construction; property reads return the loaded values,
// setters write through at once.
#include <string>
#include <vector>

#include "app/core/U_ObjComuni.h"

namespace zelvora {

// Enciphered text rows: row, property.
#define ZEL_AZ_TESTI(X)                                                                            \
    X(0, RAG_SOC) X(1, INDIRIZZO) X(2, CAP) X(3, PROV) X(4, STATO) X(5, TEL1) X(6, TEL2) X(7, FAX) \
    X(8, WEB) X(9, EMAIL) X(10, PIVA) X(31, CCIAA) X(32, COD_FISC) X(34, Persona) X(35, Nome)      \
    X(36, Cognome) X(37, Titolo) X(38, CodEORI) X(39, AlboProf) X(40, AlboProv)                    \
    X(41, AlboNumIscrizione) X(42, AlboDataIscrizione) X(43, RegimeFiscale) X(44, REAUfficio)      \
    X(45, REANumero) X(46, REACapitaleSociale) X(47, REASocioUnico) X(48, REAStatoLiquidazione)    \
    X(49, CodiceIdentificativoCedentePA) X(50, PecInvio) X(51, PecRicezione) X(52, PecSMTP_HOST)   \
    X(57, PecLOGIN) X(59, CodAzienda) X(62, PecIMAP_HOST)

// Enciphered numeric rows: row, property, default for an empty row.
#define ZEL_AZ_NUMERI(X)                                                                 \
    X(53, PecSMTP_PORT, 465) X(54, PecAUTENTICAZIONE, 1) X(55, PecSSL_TLS, 1)            \
    X(56, PecUSE_TLS, 1) X(60, TipoConnessioneB2B, 0) X(61, B2BActive, 0) X(63, PecIMAP_PORT, 993)

inline constexpr std::string_view Indecifrabile = "Indecifrabile ?";

class TDatiAzienda {
public:
    enum class TipoKrpt { tkSconosciuto, tkNuovo };

    // Folder: cdDati, n (the year n back) or cdCorrente. SelezioneAnno: the record
    // only inspects a folder, the company name in Data.ini is left alone.
    TDatiAzienda(const TAmbienteDati& amb, TCartellaDati cartella, bool SelezioneAnno = false);
    ~TDatiAzienda();
    TDatiAzienda(const TDatiAzienda&) = delete;
    TDatiAzienda& operator=(const TDatiAzienda&) = delete;

    bool TestC() const { return testC_; }
    // Why the connection failed ("" when it opened).
    const std::string& ErroreConnessione() const { return errore_; }
    bool SelezioneAnno() const { return selezioneAnno_; }
    // Rows whose stored text could not be deciphered at load (reported once).
    const std::vector<int>& RigheIndecifrabili() const { return indecifrabili_; }

#define ZEL_AZ_T(id, nome)                               \
    const std::string& nome() const { return nome##_; } \
    void Set##nome(const std::string& v);
    ZEL_AZ_TESTI(ZEL_AZ_T)
#undef ZEL_AZ_T
#define ZEL_AZ_N(id, nome, def)          \
    int nome() const { return nome##_; } \
    void Set##nome(int v);
    ZEL_AZ_NUMERI(ZEL_AZ_N)
#undef ZEL_AZ_N
    const std::string& COD_SIA() const { return codSia_; }
    void SetCOD_SIA(const std::string& v);
    const std::string& BANCA_RIBA() const { return bancaRiba_; }
    void SetBANCA_RIBA(const std::string& v);
    const std::string& TIPO_KRYPT() const { return tipoKrypt_; }
    void SetTIPO_KRYPT(const std::string& v);
    const std::string& PecPSWRD() const { return pecPswrd_; }
    void SetPecPSWRD(const std::string& v);

    // Read from the database on every call.
    bool NuovaInstallazione();
    std::string IEs();
    void SetIEs(const std::string& v);
    std::string FEs();
    void SetFEs(const std::string& v);
    int VersioneDb();

    // The stored text of a DATIAZIENDA row ("" when not connected).
    std::string LeggiDato(int id);
    void ScriviDato(int id, const std::string& valore);

private:
    void Connetti();
    void Azzera();
    void CaricaDati();
    void AllineaNomeAzienda();
    std::string Decifra(int id, const std::string& cifrato);
    void ImpostaCifrato(int id, std::string& campo, const std::string& v);
    std::string LeggiVarie(int id);

    TAmbienteDati amb_;
    TCartellaDati cartella_;
    bool selezioneAnno_;
    bool testC_ = false;
    std::string errore_;
    TipoKrpt tipo_ = TipoKrpt::tkSconosciuto;
    std::vector<int> indecifrabili_;
    TSQLConnection conn_;
    TSQLQuery q_;

#define ZEL_AZ_T(id, nome) std::string nome##_;
    ZEL_AZ_TESTI(ZEL_AZ_T)
#undef ZEL_AZ_T
#define ZEL_AZ_N(id, nome, def) int nome##_ = 0;
    ZEL_AZ_NUMERI(ZEL_AZ_N)
#undef ZEL_AZ_N
    std::string codSia_, bancaRiba_ = "0", tipoKrypt_, pecPswrd_;
};

}  // namespace zelvora
