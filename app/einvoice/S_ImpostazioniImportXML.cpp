/*
 * Loads and stores the choices that link each document type and each recorded VAT summary kind to
 * the company's own causals, VAT codes and document kinds. Two queries fill the grids, two
 * functions write back a single row, and the remaining three build the pick lists whose ids those
 * writes take. Everything runs in the caller's transaction and nothing is committed here. An id of
 * 0 stands for "not set" in what the grids read.
 */
#include "app/einvoice/S_ImpostazioniImportXML.h"

#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"

namespace zelvora {

zel::db::Dataset ImpostazioniTipiDocumento(zel::db::Transaction& tr, int sogg) {
    // The side is tested in the join, not in a WHERE, so a type with no setting for this side
    // still gives its row, with zeros.
    return zel::db::OpenDataset(
        tr,
        "SELECT T.COD_TD, T.DESCRIZIONE, COALESCE(X.ID_CAUS, 0) AS ID_CAUS, COALESCE(X.PAGATO, 0) AS PAGATO, "
        "COALESCE(X.ID_CAUS_PAG, 0) AS ID_CAUS_PAG, COALESCE(X.ID_NOMEDOC, 0) AS ID_NOMEDOC "
        "FROM FEPA_TIPO_DOCUMENTO T LEFT JOIN XML_IMPORT X ON X.COD_TD = T.COD_TD AND X.SOGG = :S ORDER BY T.COD_TD",
        {{"S", sogg}});
}

void SalvaImpostazioneTipoDocumento(zel::db::Transaction& tr, int sogg, const std::string& codTd, int idCaus,
                                    int pagato, int idCausPag, int idNomedoc) {
    // The kind stored beside ID_NOMEDOC is derived here; it stays 0 when no document is chosen,
    // the document is not found or its ID_TIPODOC is null.
    int tipodoc = 0;
    if (idNomedoc > 0) {
        zel::db::Statement s(tr, "SELECT ID_TIPODOC FROM NOMEDOC WHERE ID_NOMEDOC = :N");
        s.Set("N", idNomedoc);
        if (s.Next() && !s.IsNull(0)) tipodoc = s.GetInt(0);
    }
    const zel::db::Params p{{"TD", codTd}, {"S", sogg},        {"C", idCaus},      {"P", pagato},
                            {"CP", idCausPag}, {"T", tipodoc}, {"N", idNomedoc}};
    // The update's row count decides: 0 means this type and side have no row yet, so the same
    // parameters go into an insert.
    if (tr.Execute("UPDATE XML_IMPORT SET ID_CAUS = :C, PAGATO = :P, ID_CAUS_PAG = :CP, ID_TIPODOC = :T, "
                   "ID_NOMEDOC = :N WHERE COD_TD = :TD AND SOGG = :S",
                   p) == 0)
        tr.Execute("INSERT INTO XML_IMPORT (COD_TD, SOGG, ID_CAUS, PAGATO, ID_CAUS_PAG, ID_TIPODOC, ID_NOMEDOC) "
                   "VALUES (:TD, :S, :C, :P, :CP, :T, :N)",
                   p);
}

zel::db::Dataset MappatureIva(zel::db::Transaction& tr) {
    // Left joins keep summary kinds that are not mapped yet: they show ID_IVA 0 and a null ALIVA.
    return zel::db::OpenDataset(
        tr,
        "SELECT M.ID_XML_IMPORT_IVA, M.XML_IVA_DESC, M.XML_IVA_ALIQ, M.XML_ESIGIBILITA, M.XML_NATURA, "
        "N.DESCRIZIONE AS DES_NATURA, COALESCE(M.ID_IVA, 0) AS ID_IVA, I.ALIVA FROM XML_IMPORT_IVA M "
        "LEFT JOIN FEPA_NATURA_IVA N ON N.COD_NI = TRIM(M.XML_NATURA) LEFT JOIN IVA I ON I.ID_IVA = M.ID_IVA "
        "ORDER BY M.ID_XML_IMPORT_IVA");
}

void SalvaMappaturaIva(zel::db::Transaction& tr, int idMappatura, int idIva) {
    tr.Execute("UPDATE XML_IMPORT_IVA SET ID_IVA = :I WHERE ID_XML_IMPORT_IVA = :M", {{"I", idIva}, {"M", idMappatura}});
}

std::vector<TVoceImport> CausaliImport(zel::db::Transaction& tr, TListaCausali l, const std::string& simile) {
    // CAUS.SOGG runs opposite to XML_IMPORT.SOGG: purchases are 1 here but ImportAcquisti is 0. Do
    // not swap one for the other.
    const char* filtro = l == TListaCausali::Acquisti ? "SOGG = 1 AND REIVA > 0"
                         : l == TListaCausali::Vendite ? "SOGG = 0 AND REIVA > 0"
                                                       : "SOGG = 0 AND REIVA = 0";
    std::vector<TVoceImport> v;
    // Only the column is upper-cased, so the caller passes the pattern in capitals and with its
    // own wildcards, such as "%VEND%".
    zel::db::Statement s(tr, std::string("SELECT ID_CAUS, DESCON FROM CAUS WHERE ") + filtro +
                                 (simile.empty() ? "" : " AND UPPER(DESCON) LIKE CAST(:P AS VARCHAR(250))") + " ORDER BY UPPER(DESCON)");
    // The parameter exists in the statement only when a pattern was given, so it is bound under
    // the same condition.
    if (!simile.empty()) s.Set("P", simile);
    while (s.Next()) v.push_back({s.GetInt(0), s.IsNull(1) ? std::string() : s.GetString(1), {}});
    return v;
}

std::vector<TVoceImport> CodiciIvaImport(zel::db::Transaction& tr) {
    std::vector<TVoceImport> v;
    zel::db::Statement s(tr, "SELECT ID_IVA, IV_A, ESTESA FROM IVA WHERE COALESCE(D, 0) = 0 ORDER BY IV_A");
    while (s.Next())
        v.push_back({s.GetInt(0), (s.IsNull(1) ? std::string() : s.GetString(1)) + " " +
                                      (s.IsNull(2) ? std::string() : s.GetString(2)), {}});
    return v;
}

std::vector<TVoceImport> DocumentiImport(zel::db::Transaction& tr) {
    std::vector<TVoceImport> v;
    // The inner join also drops document kinds that have no numbering row.
    zel::db::Statement s(tr, "SELECT D.ID_NOMEDOC, D.NOMEDOC, D.COD_TD FROM NOMEDOC D JOIN NUMERAZIONE N ON "
                             "N.ID_NUM = D.ID_NUM WHERE N.NUM > 0 ORDER BY D.NOMEDOC");
    while (s.Next())
        v.push_back({s.GetInt(0), s.IsNull(1) ? std::string() : s.GetString(1), s.IsNull(2) ? std::string() : s.GetString(2)});
    return v;
}

}  // namespace zelvora
