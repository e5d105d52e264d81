/*
 * Sets up the ESC/P 2 sequence table for dot-matrix printers, with receipts printed condensed by
 * default. Every barcode and QR tag, along with the cut, logo, drawer and beep tags and the others
 * listed, is marked unsupported, so the base command set handles it without printer commands.
 */
#include "escpos/esc_epson_p2.h"

namespace pos::escpos {

TEscEpsonP2::TEscEpsonP2(TPosPrinterEngine* AOwner) : TPosPrinterClass(AOwner) {
  FModeloStr = "EscEpsonP2";
  TPosComandos& c = Cmd();
  // Receipts on these printers are condensed: the reset switches it on and
  // "normal" means condensed.
  c.Zera = AnsiString("\x1B\x40\x0F", 3);
  c.EspacoEntreLinhasPadrao = "\x1B\x32";
  c.EspacoEntreLinhas = "\x1B\x30";
  c.LigaNegrito = "\x1B\x47";
  c.DesligaNegrito = "\x1B\x48";
  c.LigaExpandido = "\x1B\x57\x31";
  c.DesligaExpandido = "\x1B\x57\x30";
  c.LigaSublinhado = AnsiString("\x1B\x2D\x01", 3);
  c.DesligaSublinhado = AnsiString("\x1B\x2D\x00", 3);
  c.LigaItalico = "\x1B\x34";
  c.DesligaItalico = "\x1B\x35";
  c.LigaCondensado = "\x0F";
  c.DesligaCondensado = "\x12";
  // Normal and font B both mean condensed; font A is condensed turned off.
  c.FonteNormal = c.LigaCondensado;
  c.FonteA = c.DesligaCondensado;
  c.FonteB = c.LigaCondensado;

  // These entries are appended to whatever the base class already lists.
  TagsNaoSuportadas().insert(
      TagsNaoSuportadas().end(),
      {"<ean8>", "<ean13>", "<std>", "<inter>", "<code11>", "<code39>", "<code93>", "<code128>",
       "<upca>", "<upce>", "<codabar>", "<msi>", "<code128a>", "<code128b>", "<code128c>",
       "<qrcode>", "<ad>", "<ae>", "<ce>", "<in>", "</in>", "</corte_parcial>", "</corte_total>",
       "<logo_imprimir>", "</abre_gaveta>", "<abre_gaveta>", "</beep>", "<mp>"});
}

}  // namespace pos::escpos
