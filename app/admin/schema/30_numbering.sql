-- Numbering procedures.
-- Each number is taken by one UPDATE ... RETURNING of the counter row: the row
-- stays locked until the caller's transaction ends, so two connections can never
-- be given the same number (the second one waits, and gets an update conflict to
-- retry if the first commits). Registration numbers come from a generator, which
-- is atomic outside transactions.

CREATE EXCEPTION E_NUMERAZIONE 'Numerazione inesistente';

SET TERM ^ ;

-- Next registration number of the journal; consumes it.
CREATE PROCEDURE INC_NREG RETURNS (NREG INTEGER) AS
BEGIN
  NREG = NEXT VALUE FOR G_NREG;
  SUSPEND;
END^

-- Next protocol number of the counter of VAT register P (REGISTRI_IVA.NPROT is
-- the number the next entry takes); advances the counter.
CREATE PROCEDURE NUM_PROTOCOLLO (P INTEGER) RETURNS (N INTEGER) AS
BEGIN
  UPDATE REGISTRI_IVA SET NPROT = COALESCE(NPROT, 1) + 1
    WHERE ID_REG = :P
    RETURNING COALESCE(OLD.NPROT, 1) INTO :N;
  IF (ROW_COUNT = 0) THEN
    EXCEPTION E_NUMERAZIONE 'Registro IVA inesistente: ' || COALESCE(:P, 'null');
  SUSPEND;
END^

-- Next number of the series of document name ID_NOMEDOC; advances the series.
CREATE PROCEDURE NUM_DOC (ID_NOMEDOC INTEGER) RETURNS (N INTEGER) AS
DECLARE VARIABLE NUM_ID INTEGER;
BEGIN
  SELECT ID_NUM FROM NOMEDOC WHERE ID_NOMEDOC = :ID_NOMEDOC INTO :NUM_ID;
  UPDATE NUMERAZIONE SET NUM = COALESCE(NUM, 1) + 1
    WHERE ID_NUM = :NUM_ID
    RETURNING COALESCE(OLD.NUM, 1) INTO :N;
  IF (ROW_COUNT = 0) THEN
    EXCEPTION E_NUMERAZIONE 'Serie numerica inesistente per il documento: ' || COALESCE(:ID_NOMEDOC, 'null');
  SUSPEND;
END^

SET TERM ; ^
