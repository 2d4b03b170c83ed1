<?xml version="1.0" encoding="UTF-8"?>
<!-- Default stylesheet of the invoice viewer: a FatturaPA 1.2 invoice (every body of
     a batch) as one HTML page. Attachments link to files under zel-basePath. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>
  <xsl:variable name="base" select="/*/@zel-basePath"/>
  <xsl:template match="/">
    <html>
      <head>
        <meta charset="UTF-8"/>
        <title>Fattura elettronica</title>
        <style>
          body { font-family: sans-serif; font-size: 10pt; margin: 16px; }
          h1 { font-size: 14pt; } h2 { font-size: 12pt; border-bottom: 1px solid #888; }
          table { border-collapse: collapse; width: 100%; margin-bottom: 12px; }
          th, td { border: 1px solid #bbb; padding: 3px 6px; vertical-align: top; }
          th { background: #eee; text-align: left; } td.n { text-align: right; }
          .parti { display: flex; gap: 24px; } .parti > div { flex: 1; }
        </style>
      </head>
      <body>
        <xsl:apply-templates select="/*/FatturaElettronicaHeader"/>
        <xsl:apply-templates select="/*/FatturaElettronicaBody"/>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="FatturaElettronicaHeader">
    <h1>Fattura elettronica <xsl:value-of select="/*/@versione"/></h1>
    <p>Trasmissione n. <xsl:value-of select="DatiTrasmissione/ProgressivoInvio"/>
       da <xsl:value-of select="DatiTrasmissione/IdTrasmittente/IdPaese"/><xsl:value-of select="DatiTrasmissione/IdTrasmittente/IdCodice"/>,
       codice destinatario <xsl:value-of select="DatiTrasmissione/CodiceDestinatario"/>
       <xsl:if test="DatiTrasmissione/PECDestinatario"> (PEC <xsl:value-of select="DatiTrasmissione/PECDestinatario"/>)</xsl:if></p>
    <div class="parti">
      <div><h2>Cedente / prestatore</h2><xsl:apply-templates select="CedentePrestatore" mode="parte"/></div>
      <div><h2>Cessionario / committente</h2><xsl:apply-templates select="CessionarioCommittente" mode="parte"/></div>
    </div>
  </xsl:template>

  <xsl:template match="*" mode="parte">
    <b><xsl:value-of select="DatiAnagrafici/Anagrafica/Denominazione"/>
       <xsl:value-of select="DatiAnagrafici/Anagrafica/Cognome"/><xsl:text> </xsl:text><xsl:value-of select="DatiAnagrafici/Anagrafica/Nome"/></b><br/>
    <xsl:if test="DatiAnagrafici/IdFiscaleIVA">Partita IVA: <xsl:value-of select="DatiAnagrafici/IdFiscaleIVA/IdPaese"/><xsl:value-of select="DatiAnagrafici/IdFiscaleIVA/IdCodice"/><br/></xsl:if>
    <xsl:if test="DatiAnagrafici/CodiceFiscale">Codice fiscale: <xsl:value-of select="DatiAnagrafici/CodiceFiscale"/><br/></xsl:if>
    <xsl:if test="DatiAnagrafici/RegimeFiscale">Regime fiscale: <xsl:value-of select="DatiAnagrafici/RegimeFiscale"/><br/></xsl:if>
    <xsl:value-of select="Sede/Indirizzo"/><xsl:text> </xsl:text><xsl:value-of select="Sede/NumeroCivico"/><br/>
    <xsl:value-of select="Sede/CAP"/><xsl:text> </xsl:text><xsl:value-of select="Sede/Comune"/>
    <xsl:if test="Sede/Provincia"> (<xsl:value-of select="Sede/Provincia"/>)</xsl:if><xsl:text> </xsl:text><xsl:value-of select="Sede/Nazione"/>
  </xsl:template>

  <xsl:template match="FatturaElettronicaBody">
    <xsl:variable name="dgd" select="DatiGenerali/DatiGeneraliDocumento"/>
    <h2>Documento <xsl:value-of select="$dgd/TipoDocumento"/> n. <xsl:value-of select="$dgd/Numero"/>
        del <xsl:value-of select="$dgd/Data"/> (<xsl:value-of select="$dgd/Divisa"/>)</h2>
    <xsl:for-each select="$dgd/Causale"><p><xsl:value-of select="."/></p></xsl:for-each>
    <xsl:for-each select="DatiGenerali/DatiOrdineAcquisto|DatiGenerali/DatiContratto|DatiGenerali/DatiConvenzione|DatiGenerali/DatiRicezione|DatiGenerali/DatiFattureCollegate">
      <p><xsl:value-of select="local-name()"/>: <xsl:value-of select="IdDocumento"/><xsl:text> </xsl:text><xsl:value-of select="Data"/>
         <xsl:if test="CodiceCUP"> CUP <xsl:value-of select="CodiceCUP"/></xsl:if><xsl:if test="CodiceCIG"> CIG <xsl:value-of select="CodiceCIG"/></xsl:if></p>
    </xsl:for-each>
    <xsl:for-each select="DatiGenerali/DatiDDT"><p>DDT <xsl:value-of select="NumeroDDT"/> del <xsl:value-of select="DataDDT"/></p></xsl:for-each>
    <table>
      <tr><th>N.</th><th>Codice</th><th>Descrizione</th><th>Quantità</th><th>UM</th><th>Prezzo</th><th>Sconti</th><th>Totale</th><th>IVA</th></tr>
      <xsl:for-each select="DatiBeniServizi/DettaglioLinee">
        <tr>
          <td class="n"><xsl:value-of select="NumeroLinea"/></td>
          <td><xsl:for-each select="CodiceArticolo"><xsl:value-of select="CodiceTipo"/>: <xsl:value-of select="CodiceValore"/><br/></xsl:for-each></td>
          <td><xsl:value-of select="Descrizione"/>
            <xsl:for-each select="AltriDatiGestionali"><br/><i><xsl:value-of select="TipoDato"/><xsl:text> </xsl:text><xsl:value-of select="RiferimentoTesto"/><xsl:value-of select="RiferimentoNumero"/><xsl:text> </xsl:text><xsl:value-of select="RiferimentoData"/></i></xsl:for-each></td>
          <td class="n"><xsl:value-of select="Quantita"/></td>
          <td><xsl:value-of select="UnitaMisura"/></td>
          <td class="n"><xsl:value-of select="PrezzoUnitario"/></td>
          <td><xsl:for-each select="ScontoMaggiorazione"><xsl:value-of select="Tipo"/><xsl:text> </xsl:text><xsl:value-of select="Percentuale"/><xsl:value-of select="Importo"/><br/></xsl:for-each></td>
          <td class="n"><xsl:value-of select="PrezzoTotale"/></td>
          <td class="n"><xsl:value-of select="AliquotaIVA"/><xsl:if test="Natura"> <xsl:value-of select="Natura"/></xsl:if></td>
        </tr>
      </xsl:for-each>
    </table>
    <table>
      <tr><th>Aliquota</th><th>Natura</th><th>Imponibile</th><th>Imposta</th><th>Esigibilità</th><th>Riferimento normativo</th></tr>
      <xsl:for-each select="DatiBeniServizi/DatiRiepilogo">
        <tr><td class="n"><xsl:value-of select="AliquotaIVA"/></td><td><xsl:value-of select="Natura"/></td>
            <td class="n"><xsl:value-of select="ImponibileImporto"/></td><td class="n"><xsl:value-of select="Imposta"/></td>
            <td><xsl:value-of select="EsigibilitaIVA"/></td><td><xsl:value-of select="RiferimentoNormativo"/></td></tr>
      </xsl:for-each>
    </table>
    <xsl:if test="$dgd/ImportoTotaleDocumento">
      <p><b>Totale documento: <xsl:value-of select="$dgd/ImportoTotaleDocumento"/></b></p>
    </xsl:if>
    <xsl:for-each select="DatiPagamento">
      <table>
        <tr><th>Condizioni</th><th>Modalità</th><th>Scadenza</th><th>Importo</th><th>IBAN</th></tr>
        <xsl:for-each select="DettaglioPagamento">
          <tr><td><xsl:value-of select="../CondizioniPagamento"/></td><td><xsl:value-of select="ModalitaPagamento"/></td>
              <td><xsl:value-of select="DataScadenzaPagamento"/></td><td class="n"><xsl:value-of select="ImportoPagamento"/></td>
              <td><xsl:value-of select="IBAN"/></td></tr>
        </xsl:for-each>
      </table>
    </xsl:for-each>
    <xsl:if test="Allegati">
      <h2>Allegati</h2>
      <ul>
        <xsl:for-each select="Allegati">
          <li><a href="{$base}{NomeAttachment}"><xsl:value-of select="NomeAttachment"/></a>
              <xsl:if test="DescrizioneAttachment"> - <xsl:value-of select="DescrizioneAttachment"/></xsl:if></li>
        </xsl:for-each>
      </ul>
    </xsl:if>
  </xsl:template>
</xsl:stylesheet>
