/*
 * Turns ERP order-item rows into the tag-marked text lines of kitchen tickets. LerPedidoItem and
 * LerParametrosEmpresa copy a query's current row into plain structs, and every line builder reads
 * only those structs. A single-item ticket comes whole from LinhasTicketSimples. A grouped ticket
 * is built from three pieces: CabecalhoTicketAgrupado for its first item, LinhasItemAgrupado for
 * each item, and FechamentoTicketAgrupado; ValorAgrupamento gives the value its rows share. Every
 * text value from the ERP goes through Literal, so no tag inside it reaches the printer.
 */
#include "dispatch/ticket_composer.h"

#include "db/database.h"
#include "dispatch/erp_schema.h"
#include "posprinter/tag_processor.h"
#include "text/numbers.h"
#include "text/utf8.h"

namespace pos::dispatch {

namespace {

// LigaGrande and DesligaGrande open and close the same three tags, and the builders below use them
// as a pair around the large-print block or around a single line.
const char* const LigaGrande = "<e><a><n>";
const char* const DesligaGrande = "</e></a></n>";

// Every value that comes from the ERP is pasted through here: whatever it
// holds (an on-line order's note, a product name) prints as its characters
// and no tag in it reaches the printer. A control byte has no character to
// print and would reach the printer as a command (ESC p opens the drawer):
// it prints as its code, "\x1B"; tabs and line breaks stay layout.
std::string Literal(const std::string& ValorErp) {
  std::string texto;
  texto.reserve(ValorErp.size());
  for (unsigned char c : ValorErp) {
    // Bytes from 0x80 up pass untouched, so UTF-8 accented letters still print. DEL (0x7F) is
    // escaped along with the C0 controls, so a byte 0x07 becomes the four characters \x07.
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
      texto += "\\x" + text::HexByte(c);
    } else {
      texto += static_cast<char>(c);
    }
  }
  return posprinter::TextoLiteral(texto);
}

}  // namespace

// Pads Txt with Caracter up to Qtd characters, then cuts it to Qtd. 'E' keeps the text left, 'D'
// keeps it right and 'C' centres it. For example, Espacos("AB", 5, 'C', " ") grows to "  AB  " (6
// characters) and is cut to "  AB ".
std::string Espacos(const std::string& Txt, int Qtd, char Lado, const std::string& Caracter) {
  std::string r = Txt;
  if (!Caracter.empty()) {
    // Filled by whole fill characters, counted as characters, so that
    // accented names fill their 48 columns exactly.
    const int passo = text::LengthNativeString(Caracter);
    int n = text::LengthNativeString(r);
    switch (Lado) {
      case 'E':
        while (n < Qtd) { r += Caracter; n += passo; }
        break;
      case 'D':
        while (n < Qtd) { r = Caracter + r; n += passo; }
        break;
      case 'C':
        while (n < Qtd) { r = Caracter + r + Caracter; n += 2 * passo; }
        break;
      default:
        break;
    }
  }
  // With an empty Caracter or an unknown Lado, only this cut runs. It also trims a Txt already
  // longer than Qtd, and the overshoot of a fill string longer than one character.
  return text::LeftStrNativeString(r, Qtd);
}

// Copies the current row by field name, so the query must carry each column named here, the
// flavour and crust columns included.
TPedidoItem LerPedidoItem(const db::TDbQuery& q) {
  TPedidoItem it;
  it.data = q.FieldByName("data").AsDateString();
  it.hora_pedido = q.FieldByName("hora_pedido").AsTimeString();
  it.hora_entregue = q.FieldByName("hora_entregue").AsTimeString();
  it.balcao = q.FieldByName("balcao").AsString();
  it.mesa = q.FieldByName("mesa").AsString();
  it.cod = q.FieldByName("cod").AsString();
  it.tipo = q.FieldByName("tipo").AsString();
  it.vembuscar = q.FieldByName("vembuscar").AsString();
  it.retirar = q.FieldByName("retirar").AsString();
  it.tela = q.FieldByName("tela").AsString();
  it.status = q.FieldByName("status").AsString();
  it.obs = q.FieldByName("obs").AsString();
  it.nomeusua = q.FieldByName("nomeusua").AsString();
  it.nomeproduto = q.FieldByName("nomeproduto").AsString();
  it.nomeprod = q.FieldByName("nomeprod").AsString();
  it.quantidade = q.FieldByName("quantidade").AsString();
  it.senha = q.FieldByName("senha").AsString();
  it.comanda = q.FieldByName("comanda").AsInteger();
  it.codigo = q.FieldByName("codigo").AsInteger();
  it.ordenacao = q.FieldByName("ordenacao").AsInteger();
  static const char* const sabores[4] = {"sabor1", "sabor2", "sabor3", "sabor4"};
  static const char* const nomesSabores[4] = {"nomesab1", "nomesab2", "nomesab3", "nomesab4"};
  for (int i = 0; i < 4; ++i) {
    it.sabor[i] = q.FieldByName(sabores[i]).AsInteger();
    it.nomesab[i] = q.FieldByName(nomesSabores[i]).AsString();
  }
  it.borda[0] = q.FieldByName("borda1").AsInteger();
  it.borda[1] = q.FieldByName("borda2").AsInteger();
  it.nomebor[0] = q.FieldByName("nomebor1").AsString();
  it.nomebor[1] = q.FieldByName("nomebor2").AsString();
  return it;
}

TParametrosEmpresa LerParametrosEmpresa(const db::TDbQuery& q) {
  TParametrosEmpresa p;
  p.fantasia = q.FieldByName("fantasia").AsString();
  p.naocontrolacomanda = q.FieldByName("naocontrolacomanda").AsInteger();
  p.utilizasenha = q.FieldByName("utilizasenha").AsString();
  p.tipoatendimento = q.FieldByName("tipoatendimento").AsInteger();
  return p;
}

// One large line naming the order kind: the table number for "P" and the control number for the
// others. An unknown kind adds no line.
std::vector<std::string> LinhaTipoPedido(const TPedidoItem& item) {
  const std::string cod = Literal(item.cod);
  if (item.tipo == "P") return {"<e><a><n>MESA    : ## " + Literal(item.mesa) + " ##</e></a></n>"};
  if (item.tipo == "D") return {"<e><a><n>ENTREGA: #" + cod + "#</e></a></n>"};
  if (item.tipo == "V") {
    if (item.vembuscar == "S") return {"<e><a><n>VEM BUSCAR: #" + cod + "#</e></a></n>"};
    return {"<e><a><n>VIAGEM: #" + cod + "#</e></a></n>"};
  }
  if (item.tipo == "B") return {"<e><a><n>BALCAO: #" + cod + "#</e></a></n>"};
  return {};
}

std::vector<std::string> LinhaRetirar(const TPedidoItem& item) {
  // Kind "V" always gets this line, which is a lone "*" when retirar is empty. Other kinds get it
  // only when retirar has text.
  if (item.tipo == "V" || !item.retirar.empty()) {
    return {"<e><a><n>*" + Literal(item.retirar) + "</e></a></n>"};
  }
  return {};
}

std::vector<std::string> LinhasSabores(const TPedidoItem& item) {
  // A flavour is present above 0 and absent at 0; a negative number is
  // neither, so a combination holding one matches no rule and prints nothing.
  auto presente = [&](int i) { return item.sabor[i] > 0; };
  auto ausente = [&](int i) { return item.sabor[i] == 0; };
  auto linhas = [&](const char* fracao, std::initializer_list<int> quais) {
    std::vector<std::string> r;
    for (int i : quais) r.push_back(std::string(fracao) + Literal(item.nomesab[i]));
    return r;
  };
  // Without a first flavour nothing prints, whatever the others hold. The fraction follows the
  // count of flavours present: sabor {5, 0, 7, 0} gives two "1/2 : " lines, for flavours one and
  // three.
  if (!presente(0)) return {};
  const bool p2 = presente(1), p3 = presente(2), p4 = presente(3);
  const bool a2 = ausente(1), a3 = ausente(2), a4 = ausente(3);
  if (a2 && a3 && a4) return linhas("1 : ", {0});
  if (p2 && a3 && a4) return linhas("1/2 : ", {0, 1});
  if (a2 && p3 && a4) return linhas("1/2 : ", {0, 2});
  if (a2 && a3 && p4) return linhas("1/2 : ", {0, 3});
  if (p2 && p3 && a4) return linhas("1/3 : ", {0, 1, 2});
  if (a2 && p3 && p4) return linhas("1/3 : ", {0, 2, 3});
  if (p2 && a3 && p4) return linhas("1/3 : ", {0, 1, 3});
  if (p2 && p3 && p4) return linhas("1/4 : ", {0, 1, 2, 3});
  return {};
}

std::vector<std::string> LinhasBordas(const TPedidoItem& item) {
  const int64_t b1 = item.borda[0];
  const int64_t b2 = item.borda[1];
  const std::string n1 = Literal(item.nomebor[0]);
  const std::string n2 = Literal(item.nomebor[1]);
  // Traced rule by rule: {3, 0} prints one whole crust. {3, -2} and {-1, 4} print two halves, and
  // {0, 4} prints the second crust alone. {0, 0} and {-1, 0} reach "SEM BORDA".
  if (b1 > 0 && b2 == 0) return {"BORDA : " + n1};
  if (b1 > 0 && b2 != 0) return {"BORDA 1/2 : " + n1, "BORDA 1/2 : " + n2};
  if (b1 == 0 && b2 > 0) return {"BORDA : " + n2};
  if (b1 < 0 && b2 > 0) return {"BORDA 1/2 : " + n1, "BORDA 1/2 : " + n2};
  return {"SEM BORDA"};
}

std::vector<std::string> LinhasSenha(const std::string& senha) {
  // The opening and closing tags each take a line of their own, around the password, which follows
  // 14 spaces.
  return {"<in><a>", "              SENHA: " + Literal(senha), "</in></a>"};
}

namespace {

void Acrescentar(TTicketBuffer& buf, const std::vector<std::string>& linhas) {
  buf.insert(buf.end(), linhas.begin(), linhas.end());
}

// Fitted first, escaped after: the 48 columns are the name's own characters.
std::string Nome48(const TParametrosEmpresa& empresa) {
  return Literal(Espacos(empresa.fantasia, 48, 'E', " "));
}

// The line naming who took the order and when.
std::string LinhaAtendente(const TPedidoItem& item) {
  return "ATENDENTE: " + Literal(item.nomeusua) + " DATA: " + Literal(item.data) + " " +
         Literal(item.hora_pedido);
}

// The cancelled-item banner. The banners are cut to 30 characters, which
// drops their closing tags; the next lines end the expanded bold print.
void AcrescentarCancelado(TTicketBuffer& b) {
  // The opening tags and 24 stars are exactly 30 characters, so no padding runs and the cut drops
  // the closing tags. The title line is cut the same way.
  const std::string estrelas = Espacos("<e><n>************************</e></n>", 30, 'C', " ");
  b.push_back(estrelas);
  b.push_back(Espacos("<e><n>*** PEDIDO CANCELADO ***</e></n>", 30, 'C', " "));
  b.push_back(estrelas);
}

}  // namespace

// The single-item ticket runs in this order: counter, company name, who and when, order kind,
// pickup, comanda, item key, product block, note and password, then a partial cut and a beep.
TTicketBuffer LinhasTicketSimples(const TPedidoItem& item, const TParametrosEmpresa& empresa) {
  TTicketBuffer b;
  b.push_back("</zera>");
  b.push_back("BALCAO: " + Literal(item.balcao));
  b.push_back(Nome48(empresa));
  b.push_back(LinhaAtendente(item) + " HORA IMP: " + Literal(item.hora_entregue));
  Acrescentar(b, LinhaTipoPedido(item));
  Acrescentar(b, LinhaRetirar(item));
  // The comanda prints only when the company controls comandas (naocontrolacomanda is 0) and the
  // item's comanda is above 0.
  if (empresa.naocontrolacomanda == 0 && item.comanda > 0) {
    b.push_back("<e><n>COMANDA : " + std::to_string(item.comanda) + "</e></n>");
  }
  b.push_back("<e><n>Código  : " + std::to_string(item.codigo) + "</e></n>");
  b.push_back("");
  // A cancelled item says so before its product, as on a grouped ticket.
  if (item.status == "C") AcrescentarCancelado(b);
  // Product, flavours and crust print large, as one block.
  b.push_back(LigaGrande);
  b.push_back(Literal(item.quantidade) + " - " +
              Literal(item.tela == "LANCHE" ? item.nomeproduto : item.nomeprod));
  // Flavours and crust print only when the first flavour is set. Without it, LinhasSabores would
  // print nothing anyway.
  if (item.sabor[0] > 0) {
    Acrescentar(b, LinhasSabores(item));
    b.push_back("");
    Acrescentar(b, LinhasBordas(item));
  }
  b.push_back(DesligaGrande);
  b.push_back("<e><n>OBS: " + Literal(item.obs) + "</e></n>");
  b.push_back("");
  if (empresa.utilizasenha == "S") Acrescentar(b, LinhasSenha(item.senha));
  b.push_back("");
  b.push_back("");
  b.push_back("</corte_parcial>");
  b.push_back("</beep>");
  return b;
}

TTicketBuffer CabecalhoTicketAgrupado(const TPedidoItem& primeiro,
                                      const TParametrosEmpresa& empresa) {
  TTicketBuffer b;
  b.push_back("</zera>");
  b.push_back("");
  b.push_back("BALCAO: " + Literal(primeiro.balcao));
  b.push_back(Nome48(empresa));
  b.push_back(LinhaAtendente(primeiro));
  b.push_back("IMPRESSO AS: " + Literal(primeiro.hora_entregue));
  Acrescentar(b, LinhaTipoPedido(primeiro));
  Acrescentar(b, LinhaRetirar(primeiro));
  return b;
}

TTicketBuffer LinhasItemAgrupado(const TPedidoItem& item, const TParametrosEmpresa& empresa) {
  TTicketBuffer b;
  b.push_back("");
  // Unlike on the single-item ticket, the comanda prints here whatever naocontrolacomanda says.
  if (item.comanda > 0) {
    b.push_back("<e><n>COMANDA: " + std::to_string(item.comanda) + "</e></n>");
  }
  b.push_back(LigaGrande + Literal(item.quantidade) + " " + Literal(item.nomeprod) + DesligaGrande);
  // Here the cancelled banner follows the product line.
  if (item.status == "C") AcrescentarCancelado(b);
  if (item.sabor[0] > 0) {
    for (const std::string& l : LinhasSabores(item)) b.push_back(LigaGrande + l + DesligaGrande);
    b.push_back("");
    for (const std::string& l : LinhasBordas(item)) b.push_back(LigaGrande + l + DesligaGrande);
  }
  b.push_back("</zera>");
  b.push_back("<e><n>OBS: " + Literal(item.obs) + "</e></n>");
  b.push_back("");
  // With utilizasenha "S", each item's password prints under that item, and
  // FechamentoTicketAgrupado prints the password it is given again at the end.
  if (empresa.utilizasenha == "S") Acrescentar(b, LinhasSenha(item.senha));
  b.push_back("");
  return b;
}

TTicketBuffer FechamentoTicketAgrupado(const std::string& senha,
                                       const TParametrosEmpresa& empresa) {
  TTicketBuffer b;
  if (empresa.utilizasenha == "S") Acrescentar(b, LinhasSenha(senha));
  b.push_back("");
  b.push_back("");
  b.push_back("</corte_parcial>");
  b.push_back("</beep>");
  return b;
}

// Only "mesa" groups by table number. Any other value, the empty one included, groups by the order
// control number.
std::string ValorAgrupamento(const TPedidoItem& item, const std::string& agrupamento) {
  return agrupamento == "mesa" ? item.mesa : item.cod;
}

}  // namespace pos::dispatch
