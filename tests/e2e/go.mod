module kxe2e

go 1.19

require hostrecords v0.0.0

replace hostrecords => ../hostrecords
