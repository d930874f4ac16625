-- mercalo

UPDATE config SET valor = 'Mercalo' WHERE chave = 'fe.produto' AND valor = 'Doruna';
