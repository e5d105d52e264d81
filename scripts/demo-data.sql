-- A small restaurant for scripts/demo: run inside a database that
-- db/erp_schema.sql has just created. Every open item is dated today and
-- waits for its kitchen ticket, so the first polling cycles print them.
--
-- The counters and the queues scripts/demo creates for them:
--   1 cozinha     hot dishes and portions   groups table orders
--   2 bar         drinks
--   3 pizzaria    pizzas, flavours, crusts  groups the other orders
--   4 sobremesas  desserts
--   5 lanches     sandwiches

INSERT INTO parametros (empresa, fantasia, naocontrolacomanda, databaseatendimento, tipoatendimento)
VALUES (1, 'Cantina São Jorge', 0, CURDATE(), 1);

INSERT INTO parametros_producao (empresa, utilizasenha) VALUES (1, 'S');

-- Cancelled items get a ticket of their own (the cook must stop them);
-- finished ones do not.
INSERT INTO parametrizacao (campo, valor, empresa) VALUES
  ('IMPRIME_CANCELADOS_BALCAO', 'S', 1),
  ('IMPRIME_FINALIZADOS', 'N', 1);

-- Sub-groups: the counter that prepares them and their order on a ticket.
INSERT INTO subgrupo (codigo, balcao, ordenacao) VALUES
  (1, 1, 1),   -- pratos quentes
  (2, 1, 2),   -- porções
  (3, 2, 1),   -- bebidas
  (4, 3, 1),   -- pizzas and their flavours
  (5, 3, 2),   -- bordas (crusts)
  (6, 4, 1),   -- sobremesas
  (7, 5, 1);   -- lanches

INSERT INTO produto (codigo, nome, subgrupo) VALUES
  (101, 'Filé à parmegiana', 1),
  (102, 'Frango grelhado', 1),
  (103, 'Feijoada completa', 1),
  (104, 'Picanha na chapa', 1),
  (111, 'Batata frita', 2),
  (112, 'Isca de peixe', 2),
  (201, 'Suco de laranja', 3),
  (202, 'Caipirinha de limão', 3),
  (203, 'Chope 300 ml', 3),
  (204, 'Refrigerante lata', 3),
  (301, 'Pizza grande', 4),
  (302, 'Pizza broto', 4),
  (311, 'Calabresa', 4),
  (312, 'Margherita', 4),
  (313, 'Portuguesa', 4),
  (314, 'Quatro queijos', 4),
  (315, 'Frango com catupiry', 4),
  (321, 'Catupiry', 5),
  (322, 'Cheddar', 5),
  (401, 'Pudim de leite', 6),
  (402, 'Petit gâteau', 6),
  (403, 'Açaí 500 ml', 6),
  (501, 'X-burguer', 7),
  (502, 'X-salada', 7),
  (503, 'Misto quente', 7);

INSERT INTO usuario (codigo, login) VALUES
  (1, 'ana'), (2, 'bruno'), (3, 'carla'), (4, 'delivery'), (5, 'integracao');

INSERT INTO cliente (codigo, razao) VALUES
  (1, 'Consumidor'), (2, 'Maria Souza'), (3, 'João Pereira'), (4, 'Paula Lima');

INSERT INTO mesa (codigo, nome, status) VALUES
  (1, '01', 'L'), (2, '02', 'L'), (3, '03', 'L'), (4, '04', 'L'),
  (5, '05', 'L'), (6, '06', 'L'), (7, '07', 'L'), (8, '08', 'L'),
  (9, '09', 'L'), (10, '10', 'L'), (11, 'Varanda 1', 'L'), (12, 'Varanda 2', 'L');

-- Open items. Columns not listed keep their defaults: pedido 0 (pending),
-- entregue 0, impresso 0.
INSERT INTO items_atendimento
  (data, cliente, mesa, status, produto, produto2, nomeproduto, quantidade, hora_pedido,
   obs, usuario, cod, tipo, vembuscar, retirar, comanda, tela, senha,
   codigo_integracao, status_integracao, sabor1, sabor2, sabor3, sabor4, borda1, borda2)
VALUES
  -- Table 04: two dishes on one grouped ticket of the kitchen, one of them
  -- cancelled by the waiter after ordering; drinks for the bar.
  (CURDATE(), 1, 4, 'A', 101, 0, 'Filé à parmegiana', 2, TIME(NOW() - INTERVAL 12 MINUTE),
   'sem cebola', 1, 0, 'P', 'N', '', 15, 'MESA', 31, '', '', 0, 0, 0, 0, 0, 0),
  (CURDATE(), 1, 4, 'C', 102, 0, 'Frango grelhado', 1, TIME(NOW() - INTERVAL 12 MINUTE),
   '', 1, 0, 'P', 'N', '', 15, 'MESA', 31, '', '', 0, 0, 0, 0, 0, 0),
  (CURDATE(), 1, 4, 'A', 202, 0, 'Caipirinha de limão', 2, TIME(NOW() - INTERVAL 11 MINUTE),
   'uma sem açúcar', 1, 0, 'P', 'N', '', 15, 'MESA', 31, '', '', 0, 0, 0, 0, 0, 0),
  -- Table 09: a second kitchen ticket, a juice and a dessert.
  (CURDATE(), 1, 9, 'A', 103, 0, 'Feijoada completa', 1, TIME(NOW() - INTERVAL 9 MINUTE),
   'caprichar na farofa', 2, 0, 'P', 'N', '', 22, 'MESA', 32, '', '', 0, 0, 0, 0, 0, 0),
  (CURDATE(), 1, 9, 'A', 201, 0, 'Suco de laranja', 1, TIME(NOW() - INTERVAL 9 MINUTE),
   'sem gelo', 2, 0, 'P', 'N', '', 22, 'MESA', 32, '', '', 0, 0, 0, 0, 0, 0),
  (CURDATE(), 1, 9, 'A', 401, 0, 'Pudim de leite', 1, TIME(NOW() - INTERVAL 8 MINUTE),
   '', 2, 0, 'P', 'N', '', 22, 'MESA', 32, '', '', 0, 0, 0, 0, 0, 0),
  -- Varanda 2: a half-and-half pizza with a crust, at the table.
  (CURDATE(), 1, 12, 'A', 301, 0, 'Pizza grande', 1, TIME(NOW() - INTERVAL 7 MINUTE),
   'bem assada', 3, 0, 'P', 'N', '', 31, 'MESA', 33, '', '', 311, 312, 0, 0, 321, 0),
  -- Table 07: a sandwich typed in by hand at the snack screen.
  (CURDATE(), 1, 7, 'A', 501, 501, 'X-burguer duplo sem picles', 1, TIME(NOW() - INTERVAL 6 MINUTE),
   '', 3, 0, 'P', 'N', '', 0, 'LANCHE', 34, '', '', 0, 0, 0, 0, 0, 0),
  -- Delivery 1001: a three-flavour pizza with two crusts and a soft drink.
  (CURDATE(), 2, 0, 'A', 301, 0, 'Pizza grande', 1, TIME(NOW() - INTERVAL 10 MINUTE),
   'troco para 100', 4, 1001, 'D', 'N', 'Maria - Rua das Flores, 120', 0, 'DELIVERY', 35,
   '', '', 311, 313, 314, 0, 321, 322),
  (CURDATE(), 2, 0, 'A', 204, 0, 'Refrigerante lata', 2, TIME(NOW() - INTERVAL 10 MINUTE),
   'guaraná', 4, 1001, 'D', 'N', '', 0, 'DELIVERY', 35, '', '', 0, 0, 0, 0, 0, 0),
  -- Take-away 1002, the customer comes for it: a small pizza and a burger.
  (CURDATE(), 3, 0, 'A', 302, 0, 'Pizza broto', 1, TIME(NOW() - INTERVAL 5 MINUTE),
   '', 1, 1002, 'V', 'S', 'João', 0, 'BALCAO', 7, '', '', 315, 0, 0, 0, 0, 0),
  (CURDATE(), 3, 0, 'A', 501, 0, 'X-burguer', 1, TIME(NOW() - INTERVAL 5 MINUTE),
   'sem maionese', 1, 1002, 'V', 'S', 'João', 0, 'BALCAO', 7, '', '', 0, 0, 0, 0, 0, 0),
  -- Take-away 1003, packed to go: portions.
  (CURDATE(), 1, 0, 'A', 111, 0, 'Batata frita', 1, TIME(NOW() - INTERVAL 4 MINUTE),
   'porção grande', 2, 1003, 'V', 'N', 'Carlos', 0, 'BALCAO', 8, '', '', 0, 0, 0, 0, 0, 0),
  -- Counter order 1004 with a pick-up number.
  (CURDATE(), 1, 0, 'A', 503, 0, 'Misto quente', 2, TIME(NOW() - INTERVAL 3 MINUTE),
   '', 3, 1004, 'B', 'N', '', 0, 'BALCAO', 9, '', '', 0, 0, 0, 0, 0, 0),
  (CURDATE(), 1, 0, 'A', 403, 0, 'Açaí 500 ml', 1, TIME(NOW() - INTERVAL 3 MINUTE),
   'com granola', 3, 1004, 'B', 'N', '', 0, 'BALCAO', 9, '', '', 0, 0, 0, 0, 0, 0),
  -- On-line order 1005 from the app, released by its channel.
  (CURDATE(), 4, 0, 'A', 502, 0, 'X-salada', 1, TIME(NOW() - INTERVAL 2 MINUTE),
   'pedido pelo app', 5, 1005, 'D', 'N', 'Paula - Av. Brasil, 455', 0, 'APP', 12,
   'APP-20931', 'S', 0, 0, 0, 0, 0, 0),
  -- On-line order 1006 still held by its channel (not yet confirmed): it
  -- must not print until the channel releases it.
  (CURDATE(), 2, 0, 'A', 402, 0, 'Petit gâteau', 1, TIME(NOW() - INTERVAL 1 MINUTE),
   '', 5, 1006, 'D', 'N', 'Maria - Rua das Flores, 120', 0, 'IFOOD', 13,
   'IF-7F3A21', 'P', 0, 0, 0, 0, 0, 0),
  (CURDATE(), 2, 0, 'A', 203, 0, 'Chope 300 ml', 2, TIME(NOW() - INTERVAL 1 MINUTE),
   '', 5, 1006, 'D', 'N', 'Maria - Rua das Flores, 120', 0, 'IFOOD', 13,
   'IF-7F3A21', 'P', 0, 0, 0, 0, 0, 0);

-- Earlier today: already printed and delivered, for the listing tab.
INSERT INTO items_atendimento
  (data, cliente, mesa, status, produto, produto2, nomeproduto, quantidade, entregue,
   hora_pedido, hora_entregue, obs, usuario, cod, tipo, vembuscar, retirar, comanda, tela,
   senha, impresso, tipoatendimento, status_integracao, sabor1, sabor2, sabor3, sabor4,
   borda1, borda2)
VALUES
  (CURDATE(), 1, 2, 'F', 104, 0, 'Picanha na chapa', 1, 1, TIME(NOW() - INTERVAL 70 MINUTE),
   TIME(NOW() - INTERVAL 69 MINUTE), '', 1, 0, 'P', 'N', '', 3, 'MESA', 0, 1, 1, 'A',
   0, 0, 0, 0, 0, 0),
  (CURDATE(), 1, 2, 'F', 203, 0, 'Chope 300 ml', 3, 3, TIME(NOW() - INTERVAL 70 MINUTE),
   TIME(NOW() - INTERVAL 69 MINUTE), '', 1, 0, 'P', 'N', '', 3, 'MESA', 0, 1, 1, 'A',
   0, 0, 0, 0, 0, 0);
