-- Must fail with E_DISTINTA_CICLICA (run after logic.sql by ../check.sh --test).
SELECT * FROM P_FOGLIE_DISTINTA(100, 1);
