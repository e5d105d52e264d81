-- Indexes that keep the controller's polling cheap on a production ERP,
-- however long the history of ordered items grows. Each round runs ten
-- selections of pending items, one read of its settings and the
-- table-status monitor; without these indexes each of them reads the whole
-- item table.
-- (db/erp_schema.sql, the test schema, holds the same indexes, with the
-- statement each one serves.)
--
-- Run it once against the ERP's database, as a user allowed to create
-- indexes:
--   mariadb -h HOST -u USER -p DATABASE < erp_indexes.sql
-- Running it again changes nothing: an index that exists is kept. MySQL 5
-- has no CREATE INDEX IF NOT EXISTS, hence the look-up in
-- information_schema before each one.

SET @sql = (SELECT IF(COUNT(*) = 0, 'CREATE INDEX idx_parametrizacao_campo_empresa ON parametrizacao (campo, empresa)', 'DO 0')
              FROM information_schema.statistics
             WHERE table_schema = DATABASE() AND table_name = 'parametrizacao'
               AND index_name = 'idx_parametrizacao_campo_empresa');
PREPARE criar FROM @sql;
EXECUTE criar;
DEALLOCATE PREPARE criar;

SET @sql = (SELECT IF(COUNT(*) = 0, 'CREATE INDEX idx_items_impresso_data ON items_atendimento (impresso, data)', 'DO 0')
              FROM information_schema.statistics
             WHERE table_schema = DATABASE() AND table_name = 'items_atendimento'
               AND index_name = 'idx_items_impresso_data');
PREPARE criar FROM @sql;
EXECUTE criar;
DEALLOCATE PREPARE criar;

SET @sql = (SELECT IF(COUNT(*) = 0, 'CREATE INDEX idx_items_mesa_data_status ON items_atendimento (mesa, data, status)', 'DO 0')
              FROM information_schema.statistics
             WHERE table_schema = DATABASE() AND table_name = 'items_atendimento'
               AND index_name = 'idx_items_mesa_data_status');
PREPARE criar FROM @sql;
EXECUTE criar;
DEALLOCATE PREPARE criar;

SET @sql = (SELECT IF(COUNT(*) = 0, 'CREATE INDEX idx_items_mesa_pedido_status ON items_atendimento (mesa, pedido, status)', 'DO 0')
              FROM information_schema.statistics
             WHERE table_schema = DATABASE() AND table_name = 'items_atendimento'
               AND index_name = 'idx_items_mesa_pedido_status');
PREPARE criar FROM @sql;
EXECUTE criar;
DEALLOCATE PREPARE criar;
