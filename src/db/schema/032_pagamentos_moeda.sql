-- pagamentos moeda

ALTER TABLE documento_pagamentos ADD COLUMN moeda TEXT;
ALTER TABLE documento_pagamentos ADD COLUMN valor_moeda INTEGER;
ALTER TABLE documento_pagamentos ADD COLUMN cambio REAL;
