-- The tables of the restaurant ERP that the kitchen print controller reads
-- and writes, with the columns it uses, in MySQL 5 / MariaDB types. The
-- real ERP has more tables and columns; this file builds a database the
-- controller runs against (tests, demo, a fresh installation).
--
-- Run it inside the target database (no USE statement here); it needs the
-- utf8mb4 character set. Every column the controller reads may hold NULL
-- except the keys, because the ERP's other programs do not always fill them.
--
-- The secondary indexes at the end keep every polling cycle cheap however
-- long the item history grows; they are the ones to add to a production
-- ERP database.

CREATE TABLE mesa (
  codigo INT NOT NULL,
  nome VARCHAR(45) NULL,
  status CHAR(1) NULL DEFAULT 'L',
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE subgrupo (
  codigo INT NOT NULL,
  balcao INT NULL,
  ordenacao INT NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE produto (
  codigo INT NOT NULL,
  nome VARCHAR(500) NULL,
  subgrupo INT NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE usuario (
  codigo INT NOT NULL,
  login VARCHAR(30) NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE cliente (
  codigo INT NOT NULL,
  razao VARCHAR(150) NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- tipoatendimento lives here only: the parameters query reads it without a
-- table name, so it must not exist in parametros_producao too.
CREATE TABLE parametros (
  empresa INT NOT NULL,
  fantasia VARCHAR(50) NULL,
  naocontrolacomanda SMALLINT NULL DEFAULT 0,
  databaseatendimento DATE NULL,
  tipoatendimento INT NULL,
  PRIMARY KEY (empresa)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE parametros_producao (
  empresa INT NOT NULL,
  utilizasenha CHAR(1) NULL,
  PRIMARY KEY (empresa)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE parametrizacao (
  codigo INT NOT NULL AUTO_INCREMENT,
  campo VARCHAR(60) NULL,
  valor VARCHAR(250) NULL,
  empresa INT NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE log (
  codigo INT NOT NULL AUTO_INCREMENT,
  empresa INT NULL,
  usuario INT NULL,
  setor INT NULL,
  data DATE NULL,
  hora TIME NULL,
  acao CHAR(1) NULL,
  obs TEXT NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE items_atendimento (
  codigo INT NOT NULL AUTO_INCREMENT,
  data DATE NULL,
  cliente INT NULL,
  mesa INT NULL,
  pedido INT NULL DEFAULT 0,
  status CHAR(1) NULL,
  produto INT NULL,
  produto2 INT NULL,
  nomeproduto VARCHAR(200) NULL,
  quantidade DOUBLE NULL,
  entregue DOUBLE NULL DEFAULT 0,
  hora_pedido TIME NULL,
  hora_entregue TIME NULL,
  obs VARCHAR(250) NULL,
  usuario INT NULL,
  cod INT NULL,
  tipo CHAR(1) NULL,
  vembuscar CHAR(1) NULL,
  retirar VARCHAR(50) NULL,
  comanda INT NULL,
  tela VARCHAR(30) NULL,
  senha INT NULL,
  impresso SMALLINT NULL DEFAULT 0,
  tipoatendimento INT NULL,
  codigo_integracao VARCHAR(100) NULL,
  status_integracao CHAR(1) NULL,
  sabor1 INT NULL,
  sabor2 INT NULL,
  sabor3 INT NULL,
  sabor4 INT NULL,
  borda1 INT NULL,
  borda2 INT NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Setting look-ups (both settings of a cycle in one statement, one
-- "where campo = ... and empresa = ..." branch each): each branch finds its
-- row directly.
CREATE INDEX idx_parametrizacao_campo_empresa ON parametrizacao (campo, empresa);

-- The ten pending-item selections of every cycle and the printed-items
-- listing. Every selection requires "impresso = 0", so it reads the range
-- (impresso 0) only: the items still waiting, never the printed history
-- (items that stay unprinted for ever, cancelled ones while cancelled items
-- are not printed, are the only history in it). The listing ("i.impresso =
-- 1 and i.data = :data") reads exactly one day's printed items.
CREATE INDEX idx_items_impresso_data ON items_atendimento (impresso, data);

-- The table monitor's two counts per table ("i.status = ... and i.mesa =
-- ... and i.data = :data"): equality on all three columns, so each count
-- reads only that table's items of that status on the business date.
CREATE INDEX idx_items_mesa_data_status ON items_atendimento (mesa, data, status);

-- The monitor's count of each table's cancelled items still pending, and
-- their release when the table is free ("where mesa = ... and pedido = 0
-- and status = 'C'"): equality on all three columns, so both read only the
-- items pending, not the table's history of cancelled items (already
-- released to -1).
CREATE INDEX idx_items_mesa_pedido_status ON items_atendimento (mesa, pedido, status);
