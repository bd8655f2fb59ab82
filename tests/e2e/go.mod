module kxe2e

go 1.19
