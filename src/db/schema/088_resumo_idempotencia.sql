-- the digest of the request that first used each idempotency key
ALTER TABLE api_idempotencia ADD COLUMN resumo TEXT;
