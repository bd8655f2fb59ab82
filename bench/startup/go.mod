module kxstartup

go 1.19
