-- Objects the program runs at connection time and from the journal and document
-- editors.

-- Causals offered by the journal editor's look-up.
CREATE VIEW CAUS_PLUS (ID_CAUS, DESCON, SOGGETTO, REGISTRO, N, IMG) AS
  SELECT C.ID_CAUS, C.DESCON,
         CAST(CASE C.SOGG WHEN 0 THEN 'Cliente' WHEN 1 THEN 'Fornitore' ELSE 'Sottoconto' END AS VARCHAR(10)),
         R.REGISTRO, C.N, CAST(COALESCE(C.SOGG, 2) AS INTEGER)
  FROM CAUS C LEFT JOIN REGISTRI_IVA R ON R.ID_REG = C.REIVA;

-- Deferred invoices in which the customer discount may have been applied twice:
-- the invoiced rows already carry the customer's discount and the head discounts
-- again (PROBLEMA 1); or applied another way than their delivery notes applied it,
-- on the rows or on the total (PROBLEMA 2: twice, or not at all). An invoice
-- marked correct (CP = 99) leaves the list.
CREATE VIEW CONTROLLO_SCONTI (ID_DOC, NUMDOC, DATDOC, SCONTO_CLI_TIPO, SCONTO_CLI, SCONTO_CLI_C,
                              SCONTOC, SCONTO, TOTSCONTO, PROBLEMA, SCONTOCAL) AS
  SELECT D.ID_DOC, D.NUMDOC, D.DATDOC, D.SCONTO_CLI_TIPO, D.SCONTO_CLI, D.SCONTO_CLI_C, D.SCONTOC,
         D.SCONTO, D.TOTSCONTO,
         IIF(EXISTS (SELECT 1 FROM DOCDET R JOIN DOCMAST N ON N.ID_DOC = R.ID_DOC
                     WHERE R.ID_FATT = D.ID_DOC AND COALESCE(N.SCONTO_CLI_TIPO, 0) <> COALESCE(D.SCONTO_CLI_TIPO, 0)),
             2, 1),
         (SELECT FIRST 1 R.SCONTOCAL FROM DOCDET R
            WHERE R.ID_FATT = D.ID_DOC AND R.SCONTOCAL = D.SCONTO_CLI_C)
  FROM DOCMAST D
  WHERE D.ID_TIPODOC = 10 AND COALESCE(D.CP, 0) <> 99
    AND COALESCE(D.SCONTO_CLI_C, 0) > 0
    AND ((COALESCE(D.TOTSCONTO, 0) <> 0
          AND EXISTS (SELECT 1 FROM DOCDET R WHERE R.ID_FATT = D.ID_DOC AND R.SCONTOCAL = D.SCONTO_CLI_C))
      OR EXISTS (SELECT 1 FROM DOCDET R JOIN DOCMAST N ON N.ID_DOC = R.ID_DOC
                 WHERE R.ID_FATT = D.ID_DOC AND COALESCE(N.SCONTO_CLI_TIPO, 0) <> COALESCE(D.SCONTO_CLI_TIPO, 0)));

SET TERM ^ ;

-- Heads written before the discount kind existed read as discount on the total.
CREATE PROCEDURE SISTEMA_TIPO_SCONTO AS
BEGIN
  UPDATE DOCMAST SET SCONTO_CLI_TIPO = 0 WHERE SCONTO_CLI_TIPO IS NULL;
END^

-- Numbers the rows of one document 1, 2, 3, ... in their current order.
CREATE PROCEDURE ORDINE_DEFAULT_DOC (ID_DOC INTEGER) AS
DECLARE VARIABLE ID INTEGER;
DECLARE VARIABLE N INTEGER;
BEGIN
  N = 0;
  FOR SELECT ID_DOCDET FROM DOCDET WHERE ID_DOC = :ID_DOC ORDER BY ORD NULLS LAST, ID_DOCDET
      INTO :ID DO
  BEGIN
    N = N + 1;
    UPDATE DOCDET SET ORD = :N WHERE ID_DOCDET = :ID AND ORD IS DISTINCT FROM :N;
  END
END^

SET TERM ; ^
