-- The controller's journal of kitchen tickets: one row per ticket sent to a
-- printer queue, with the items it carries and the print server's job, so
-- that every ticket is followed until it is printed, and a ticket that the
-- print server cancels or loses is printed again.
--
-- The controller creates these tables itself when its database user may
-- create tables. Where it may not, an administrator runs this once against
-- the ERP's database:
--   mariadb -h HOST -u USER -p DATABASE < controle_impressao_tickets.sql
-- and grants the controller's user SELECT, INSERT, UPDATE and DELETE on
-- both tables. Running it again changes nothing.

CREATE TABLE IF NOT EXISTS controle_impressao_ticket (
  codigo BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  empresa BIGINT NOT NULL,
  balcao INT NOT NULL,
  fila VARCHAR(255) NOT NULL,
  modelo VARCHAR(64) NOT NULL,
  agrupado TINYINT NOT NULL DEFAULT 0,
  itens TEXT NOT NULL,
  texto MEDIUMTEXT NOT NULL,
  trabalho INT NOT NULL DEFAULT 0,
  estado CHAR(1) NOT NULL,
  reimpressao_de BIGINT NULL,
  motivo VARCHAR(255) NULL,
  criado DATETIME NOT NULL,
  aceito DATETIME NULL,
  fim DATETIME NULL,
  KEY idx_controle_impressao_ticket_aberto (empresa, estado),
  KEY idx_controle_impressao_ticket_criado (criado)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS controle_impressao_ticket_item (
  item BIGINT NOT NULL,
  ticket BIGINT NOT NULL,
  PRIMARY KEY (item, ticket),
  KEY idx_controle_impressao_ticket_item_ticket (ticket)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
