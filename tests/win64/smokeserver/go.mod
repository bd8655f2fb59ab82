module kxwin64smoke

go 1.19
