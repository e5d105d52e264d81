#include "dispatch/print_job.h"

#include <optional>

#include "device/device_raw.h"
#include "escpos/printer_models.h"
#include "posprinter/pos_printer.h"

namespace pos::dispatch {

bool StatusRecusaImpressao(escpos::TPosPrinterStatus status) {
  return status == escpos::TPosPrinterStatus{escpos::stErro} ||
         status == escpos::TPosPrinterStatus{escpos::stErroLeitura};
}

std::string RecusaPrevia(const std::string& IMPRESSORA, const std::string& tipoimp) {
  if (IMPRESSORA.empty()) return "Nenhuma fila de impressão configurada";
  if (escpos::ModeloPorNomeJanela(tipoimp)) return "";
  return tipoimp.empty() ? std::string("Nenhum modelo de impressora escolhido")
                         : "Modelo de impressora desconhecido: \"" + tipoimp + "\"";
}

void ConfigurarPosPrinter(posprinter::TPosPrinter& PosPrinter1) {
  PosPrinter1.ConfigBarras().MostrarCodigo = false;
  PosPrinter1.ConfigBarras().LarguraLinha = 0;
  PosPrinter1.ConfigBarras().Altura = 0;
  PosPrinter1.ConfigBarras().Margem = 0;
  PosPrinter1.ConfigQRCode().SetTipo(2);
  PosPrinter1.ConfigQRCode().SetLarguraModulo(4);
  PosPrinter1.ConfigQRCode().SetErrorLevel(0);
  PosPrinter1.LinhasEntreCupons = 0;
  // Each ticket opens the queue, sends one job and closes it.
  PosPrinter1.ControlePorta = true;
}

bool imprimir(posprinter::TPosPrinter& PosPrinter1, const std::string& IMPRESSORA,
              const std::string& tipoimp, const TTicketBuffer& texto, std::string* Recusa,
              const std::string& NomeTrabalho, int* Trabalho) {
  if (Trabalho) *Trabalho = 0;
  auto Recusar = [Recusa](const std::string& motivo) {
    if (Recusa) *Recusa = motivo;
    return false;
  };
  if (const std::string previa = RecusaPrevia(IMPRESSORA, tipoimp); !previa.empty()) return Recusar(previa);
  const std::optional<escpos::TPosPrinterModelo> modelo = escpos::ModeloPorNomeJanela(tipoimp);

  // The queue look-up of the activation and the job over one connection to
  // the print server (in a polling cycle, the cycle's).
  device::TSessaoFilas sessao;
  // The engine is shared by the five counters: whatever happens below, it is
  // left inactive, so that the next counter can point it at its own queue.
  struct TDesativar {
    posprinter::TPosPrinter& p;
    ~TDesativar() {
      try {
        p.Desativar();
      } catch (...) {
        // Closing a port that failed already; the first error is the one told.
      }
    }
  } desativar{PosPrinter1};

  PosPrinter1.SetModelo(*modelo);
  PosPrinter1.SetPorta("RAW:" + IMPRESSORA);
  // Every ticket sets it: a title left by the one before would make this
  // job look like that ticket in the print server's history.
  PosPrinter1.Device().SetNomeDocumento(NomeTrabalho);
  PosPrinter1.SetColunasFonteNormal(48);
  PosPrinter1.CortaPapel = true;
  PosPrinter1.LinhasEntreCupons = 1;
  PosPrinter1.ConfigBarras().MostrarCodigo = true;
  PosPrinter1.ConfigBarras().LarguraLinha = 0;
  PosPrinter1.ConfigBarras().Altura = 0;
  PosPrinter1.Ativar();
  const escpos::TPosPrinterStatus status = PosPrinter1.LerStatusImpressora(1);
  if (StatusRecusaImpressao(status)) {
    return Recusar(status == escpos::TPosPrinterStatus{escpos::stErro}
                       ? "A impressora informou erro"
                       : "Não foi possível ler o status da impressora");
  }

  std::string linhas;
  for (const std::string& l : texto) linhas += l + "\r\n";
  PosPrinter1.Buffer().SetText(linhas);
  PosPrinter1.Imprimir("", false, true, true, 1);
  if (Trabalho && PosPrinter1.Device().DeviceRaw()) *Trabalho = PosPrinter1.Device().DeviceRaw()->UltimoTrabalho();
  return true;
}

}  // namespace pos::dispatch
